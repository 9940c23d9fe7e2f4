#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

namespace velorix {

struct SwfMovie;

/// A deliberately small AVM1 machine for tests: it runs the actions our
/// movies use (stack, variables, members, functions, branches, GetURL,
/// frame control) by the format's rules and records what a player would do
/// outward: fscommands, movie loads, external calls. It knows `_level0`, the
/// global `flash.external.ExternalInterface` with `addCallback` and `call`,
/// and nothing else. Any other action, or a pop from an empty stack, stops
/// the run with an error: a movie that relies on either is wrong for us.
class Avm1TestMachine
{
public:
    struct Object;

    struct Value
    {
        enum class Kind { Undefined, Null, Boolean, Number, String, Object };
        Kind kind = Kind::Undefined;
        bool boolean = false;
        double number = 0.0;
        QString string;
        std::shared_ptr<Object> object;

        static Value text(const QString &s);
        static Value nullValue();
        bool operator==(const Value &other) const; ///< strict equality
        /// String conversion as SWF 7+ does it ("undefined", "null", "true", "42").
        QString toString() const;
        bool toBoolean() const;
    };

    using Native = std::function<Value(Avm1TestMachine &, const QVector<Value> &)>;

    struct Object
    {
        QHash<QString, Value> properties;
        Native native;                       ///< set for built-in functions
        QByteArray code;                     ///< set for script functions (body + End)
        QStringList parameters;
        std::shared_ptr<Object> timeline;    ///< clip the function was defined on
        bool isFunction() const { return bool(native) || !code.isEmpty(); }
    };

    struct FsCommand
    {
        QString command;
        QString argument;
    };
    struct Load
    {
        QString url;
        QString target;
    };
    struct ExternalCall
    {
        QString name;
        QVector<Value> arguments;
    };

    Avm1TestMachine();

    /// Runs a block of actions on the `_level0` timeline. Returns false and
    /// sets errorString() on a fault.
    bool run(const QByteArray &code);
    /// Runs the DoAction tags of frame `frame` of `movie`.
    bool runFrame(const SwfMovie &movie, int frame);
    QString errorString() const { return m_error; }

    /// What the host does through callExternalInterface: calls a callback
    /// the movie registered. Returns undefined when there is none.
    Value callCallback(const QString &name, const QVector<Value> &arguments);
    bool hasCallback(const QString &name) const { return m_callbacks.contains(name); }

    /// Replaces the level-0 movie by a new, empty one, as loadMovieNum(url, 0) does.
    void replaceLevel0();
    std::shared_ptr<Object> level0() const { return m_level0; }
    void setVariable(const QString &name, const Value &value) { m_level0->properties.insert(name, value); }
    Value variable(const QString &name) const { return m_level0->properties.value(name); }

    /// Answers ExternalInterface.call; without it a call returns null.
    std::function<Value(const QString &, const QVector<Value> &)> externalHandler;

    QVector<FsCommand> fsCommands;
    QVector<Load> loads;
    QVector<ExternalCall> externalCalls;
    int lastGotoFrame = -1;
    bool playing = true;

private:
    struct Scope
    {
        QHash<QString, Value> *locals = nullptr; ///< null on the timeline itself
        std::shared_ptr<Object> timeline;
    };

    bool execute(const QByteArray &code, Scope scope, Value *returned);
    Value call(const Value &function, const Value &thisValue, const QVector<Value> &arguments, bool *ok);
    Value getVariable(const Scope &scope, const QString &name) const;
    void setVariableIn(const Scope &scope, const QString &name, const Value &value);
    void getUrl(const QString &url, const QString &target);
    bool fail(const QString &why);

    std::shared_ptr<Object> m_level0;
    std::shared_ptr<Object> m_globals;
    QHash<QString, Value> m_callbacks;
    QString m_error;
    int m_depth = 0;
};

} // namespace velorix

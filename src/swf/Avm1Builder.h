#pragma once

#include "Avm1Value.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

namespace velorix {

/// Builds AVM1 action bytecode (the payload of a DoAction tag, or the body
/// of a function) one action at a time.
///
/// Branches go to labels: newLabel() makes one, bind() fixes it at the
/// current position, jump()/branchIfTrue() may refer to it before or after
/// it is bound. body() and code() resolve the branches; when a label is left
/// unbound or a branch is farther than a signed 16-bit offset reaches, they
/// return an empty array and errorString() says why.
///
/// A typical frame action, fscommand("quit", ""):
/// \code
///   Avm1Builder b;
///   b.getUrl("FSCommand:quit", "");
///   tag payload = b.code();
/// \endcode
class Avm1Builder
{
public:
    struct Label
    {
        int id = -1;
    };

    /// Flags of GetURL2, as loadVariables/loadMovie/getURL compile them.
    enum GetUrl2Flag : quint8 {
        SendVarsGet = 0x40,
        SendVarsPost = 0x80,
        LoadTarget = 0x02,   ///< the target names a sprite, not a window or level
        LoadVariables = 0x01,
    };

    /// Appends an action without payload (Avm1Op::GetVariable, Pop, ...).
    void op(quint8 code);
    /// Appends one Push action with all the values, first value pushed first.
    void push(const QVector<Avm1Value> &values);
    void push(const Avm1Value &value) { push(QVector<Avm1Value>{value}); }
    void pushString(const QString &text) { push(Avm1Value::string(text)); }

    /// GetURL with constant URL and target. With a "FSCommand:" URL this is
    /// fscommand(command, argument): the target carries the argument.
    void getUrl(const QString &url, const QString &target);
    /// GetURL2: pops the target, then the URL.
    void getUrl2(quint8 flags = 0);
    /// GotoFrame, `frame` counted from 0.
    void gotoFrame(int frame);
    /// `variable`.`method`(args...), its result dropped.
    void callMethod(const QString &variable, const QString &method, const QVector<Avm1Value> &args);
    void storeRegister(int index);
    void constantPool(const QStringList &constants);
    /// DefineFunction with named parameters and `body` (built by another
    /// builder) as its code. An empty name pushes the function object;
    /// otherwise it is stored as a variable of that name.
    void defineFunction(const QString &name, const QStringList &parameters, const Avm1Builder &body);

    Label newLabel();
    void bind(Label label);
    void jump(Label label);
    /// If: pops a value and branches when it is true.
    void branchIfTrue(Label label);

    /// The actions with branches resolved, without a closing End action:
    /// the form a function body takes.
    QByteArray body() const;
    /// body() followed by the End action: the form a DoAction tag takes.
    QByteArray code() const;
    /// Empty unless body()/code() failed.
    QString errorString() const;

private:
    struct Branch
    {
        int fieldOffset; ///< where the signed 16-bit offset is written
        int label;
    };

    void action(quint8 code, const QByteArray &payload);
    QByteArray resolved(QString *error) const;

    QByteArray m_bytes;
    QVector<int> m_labels; ///< bound position per label, -1 until bound
    QVector<Branch> m_branches;
    QString m_error;
};

} // namespace velorix

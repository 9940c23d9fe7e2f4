#pragma once

#include "CommandObjects.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>

namespace velorix {

class Messenger;
class ReplySink;
struct SharedState;

/// One command of the course shell as its handler sees it.
struct Command
{
    QString name;
    /// The argument in its code page 1251 form ("?" for every character
    /// without one) with every double quote removed.
    QString argument;
    CommandObjects &objects;
};

/// The command dispatcher behind the shell window's `ShPlayerFSCommand`: every
/// fscommand of the course shell enters here, one at a time on the GUI thread.
/// Commands are looked up by their exact name; a name without a handler does
/// nothing. Handlers answer through replies() and talk to the user through
/// messenger().
class CommandDispatcher
{
public:
    using Handler = std::function<void(const Command &)>;

    /// `state`, `replies` and `messenger` must outlive the dispatcher.
    CommandDispatcher(const SharedState &state, ReplySink &replies, Messenger &messenger,
                      CommandObjectsFactory createObjects);
    ~CommandDispatcher();

    /// Makes `handler` answer the command named exactly `name`, replacing any before.
    void registerCommand(const QString &name, Handler handler);

    /// One command answered by a member function of a command group.
    template<typename Owner>
    struct MemberCommand
    {
        const char *name;
        void (Owner::*run)(const Command &);
    };

    /// Registers every entry of `table` as a command of `owner`, which must outlive the dispatcher.
    template<typename Owner, std::size_t N>
    void registerMembers(Owner *owner, const MemberCommand<Owner> (&table)[N])
    {
        for (const MemberCommand<Owner> &entry : table) {
            const auto run = entry.run;
            registerCommand(QString::fromLatin1(entry.name),
                            [owner, run](const Command &command) { (owner->*run)(command); });
        }
    }

    /// Receives one fscommand: builds the argument text, creates the
    /// per-command objects, runs the handler of that exact name (if any) and
    /// releases the objects. A failure inside a handler ends that command only.
    void ShPlayerFSCommand(const QString &command, const QString &args);

    /// The argument text of `args`: code page 1251 form, double quotes removed.
    static QString argumentText(const QString &args);

    /// The names that have a handler, sorted.
    QStringList commandNames() const;

    const SharedState &state() const { return m_state; }
    ReplySink &replies() const { return m_replies; }
    Messenger &messenger() const { return m_messenger; }

private:
    const SharedState &m_state;
    ReplySink &m_replies;
    Messenger &m_messenger;
    CommandObjectsFactory m_createObjects;
    QHash<QString, Handler> m_handlers;
};

} // namespace velorix

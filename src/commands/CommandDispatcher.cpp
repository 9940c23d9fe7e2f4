#include "CommandDispatcher.h"

#include "CommandLog.h"
#include "SharedState.h"

#include <CodePage.h>

#include <exception>

namespace velorix {

Q_LOGGING_CATEGORY(lcCommand, "velorix.command", QtInfoMsg)

CommandDispatcher::CommandDispatcher(const SharedState &state, ReplySink &replies,
                                     Messenger &messenger, CommandObjectsFactory createObjects)
    : m_state(state)
    , m_replies(replies)
    , m_messenger(messenger)
    , m_createObjects(std::move(createObjects))
{
}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::registerCommand(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

QStringList CommandDispatcher::commandNames() const
{
    QStringList names = m_handlers.keys();
    names.sort();
    return names;
}

QString CommandDispatcher::argumentText(const QString &args)
{
    // The course was made for 8-bit text: what code page 1251 cannot hold
    // reaches the commands as "?", and quotes never do, so no field can hide
    // a separator.
    QString text = squeezeToCp1251(args);
    text.remove(QLatin1Char('"'));
    return text;
}

void CommandDispatcher::ShPlayerFSCommand(const QString &command, const QString &args)
{
    // Names only: arguments carry passwords.
    qCDebug(lcCommand).noquote() << "fscommand" << command;

    const QString argument = argumentText(args);
    // Exceptions must not cross into the event loop that delivered the command;
    // the objects go on every path with the unique_ptr.
    try {
        std::unique_ptr<CommandObjects> objects =
            m_createObjects ? m_createObjects(m_state) : std::make_unique<CommandObjects>();
        if (!objects)
            objects = std::make_unique<CommandObjects>();

        // A copy: the handler may register commands while it runs.
        const Handler handler = m_handlers.value(command);
        if (handler)
            handler(Command{command, argument, *objects});
    } catch (const std::exception &e) {
        qCWarning(lcCommand).noquote() << "command" << command << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcCommand).noquote() << "command" << command << "failed";
    }
}

} // namespace velorix

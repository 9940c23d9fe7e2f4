/*
 * Checks CommandDispatcher from outside. Each ShPlayerFSCommand call must build a fresh set of
 * per-command objects through the factory given to the constructor. It then runs the handler
 * registered under the exact name with the argument text, and releases the objects afterwards,
 * even when the name is unknown or the handler throws. TracedObjects writes creation and release
 * into the fixture's log, and record() writes each handler run there, so one QStringList shows the
 * whole order.
 */
#include "CommandDispatcher.h"
#include "MessagePrinter.h"
#include "RecordingMessenger.h"
#include "RecordingReplies.h"
#include "SharedState.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velorix;
using velorix::test::RecordingReplies;

namespace {

// Per-command objects that tell when they live and die.
class TracedObjects : public CommandObjects
{
public:
    // The database flag comes from the SharedState the factory is handed, so "create+db" in the
    // log shows the dispatcher passed its state as it was at dispatch time.
    TracedObjects(QStringList &log, bool database) : m_log(log)
    {
        m_log << (database ? QStringLiteral("create+db") : QStringLiteral("create"));
        ++alive;
    }
    ~TracedObjects() override
    {
        m_log << QStringLiteral("release");
        --alive;
    }
    // Shared by every instance and every test: a handler reads it to see its objects are live, and
    // tests expect it back at 0, so a leak in one test also shows in later ones.
    static inline int alive = 0;

private:
    QStringList &m_log;
};

class DispatcherTest : public ::testing::Test
{
protected:
    // The factory captures this and logs into the fixture's log; it reads DatabaseAvailable on
    // each call, so setting state before a dispatch changes the next create entry.
    DispatcherTest()
        : dispatcher(state, replies, messenger, [this](const SharedState &s) {
              return std::make_unique<TracedObjects>(log, s.DatabaseAvailable);
          })
    {
    }

    // Registers a handler that logs what it got and whether its objects live.
    void record(const QString &name)
    {
        // The alive count in the entry proves the handler runs between create and release, not
        // after release.
        dispatcher.registerCommand(name, [this](const Command &command) {
            log << QStringLiteral("run %1 [%2] alive=%3")
                       .arg(command.name, command.argument)
                       .arg(TracedObjects::alive);
        });
    }

    SharedState state;
    RecordingReplies replies;
    RecordingMessenger messenger;
    QStringList log;
    // Declared last so the state, sinks and log it refers to are built before it and destroyed
    // after it.
    CommandDispatcher dispatcher;
};

} // namespace

TEST(ArgumentTextTest, CodePage1251FormWithoutQuotes)
{
    // Quotes are removed anywhere, e.g. "a";b"c;"" becomes a;bc;, characters the code page lacks
    // turn into ?, typographic quote lookalikes stay, and empty input stays empty.
    const struct
    {
        const char *name;
        QString args;
        QString expected;
    } cases[] = {
        {"ascii", QStringLiteral("Ivanov;Petr;a;123"), QStringLiteral("Ivanov;Petr;a;123")},
        {"cyrillic", QStringLiteral("Иванов;Пётр;Ё;пароль"), QStringLiteral("Иванов;Пётр;Ё;пароль")},
        {"signsOfTheCodePage", QStringLiteral("№5 € «x»"), QStringLiteral("№5 € «x»")},
        {"withoutForm", QStringLiteral("Ωmega 日本"), QStringLiteral("?mega ??")},
        {"quotesAnywhere", QStringLiteral("\"a\";b\"c;\"\""), QStringLiteral("a;bc;")},
        {"quoteLookalikesStay", QStringLiteral("“a”"), QStringLiteral("“a”")},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommandDispatcher::argumentText(c.args), c.expected);
    }
}

TEST_F(DispatcherTest, HandlerGetsTheArgumentTextWhileItsObjectsLive)
{
    record(QStringLiteral("validateUser"));
    dispatcher.ShPlayerFSCommand(QStringLiteral("validateUser"),
                                 QStringLiteral("\"Иванов\";Ωлег;а;1"));
    // Traced: the quotes round the surname are dropped and Ω, having no form in the code page,
    // becomes ?, giving Иванов;?лег;а;1 while one object set is alive.
    EXPECT_EQ(log, QStringList({QStringLiteral("create"),
                                QStringLiteral("run validateUser [Иванов;?лег;а;1] alive=1"),
                                QStringLiteral("release")}));
    EXPECT_EQ(TracedObjects::alive, 0);
}

TEST_F(DispatcherTest, NamesCompareExactly)
{
    record(QStringLiteral("validateUser"));
    // Changed case, surrounding spaces, a trailing newline and the empty name each miss the
    // registered name.
    for (const char *name : {"validateuser", "ValidateUser", "validateUser ", " validateUser",
                             "validateUser\n", ""}) {
        SCOPED_TRACE(name);
        log.clear();
        dispatcher.ShPlayerFSCommand(QString::fromUtf8(name), QStringLiteral("x"));
        // Objects come and go for every command, a handler runs for none.
        EXPECT_EQ(log, QStringList({QStringLiteral("create"), QStringLiteral("release")}));
    }
    EXPECT_TRUE(replies.replies.isEmpty());
    EXPECT_TRUE(messenger.messages().isEmpty());
}

TEST_F(DispatcherTest, UnknownCommandDoesNothingButStillMakesItsObjects)
{
    state.DatabaseAvailable = true;
    // No handler is registered for app_exit here, so it goes the same way as any unknown name.
    dispatcher.ShPlayerFSCommand(QStringLiteral("app_exit"), QString());
    dispatcher.ShPlayerFSCommand(QStringLiteral("no_such_command"), QStringLiteral("a;b"));
    EXPECT_EQ(log, QStringList({QStringLiteral("create+db"), QStringLiteral("release"),
                                QStringLiteral("create+db"), QStringLiteral("release")}));
    EXPECT_TRUE(replies.replies.isEmpty());
    EXPECT_TRUE(messenger.messages().isEmpty());
}

TEST_F(DispatcherTest, FailingHandlerEndsOnlyItsCommand)
{
    dispatcher.registerCommand(QStringLiteral("boom"), [](const Command &) {
        throw std::runtime_error("engine failed");
    });
    dispatcher.registerCommand(QStringLiteral("askLogin"), [this](const Command &) {
        // The replies sink keeps name and value as given: "askedLogin " + "=" + " nil" gives
        // "askedLogin = nil", with no trimming.
        dispatcher.replies().sendVariable(QStringLiteral("askedLogin "), QStringLiteral(" nil"));
    });
    // The handler's exception must be caught inside ShPlayerFSCommand, and the next check shows
    // its objects were still released.
    EXPECT_NO_THROW(dispatcher.ShPlayerFSCommand(QStringLiteral("boom"), QString()));
    EXPECT_EQ(TracedObjects::alive, 0) << "objects of the failed command were kept";
    // A later command still dispatches and replies normally after the failure.
    dispatcher.ShPlayerFSCommand(QStringLiteral("askLogin"), QString());
    EXPECT_EQ(replies.replies, QStringList({QStringLiteral("askedLogin = nil")}));
    EXPECT_EQ(log, QStringList({QStringLiteral("create"), QStringLiteral("release"),
                                QStringLiteral("create"), QStringLiteral("release")}));
}

TEST_F(DispatcherTest, FailingObjectCreationDoesNotEscape)
{
    // A factory that throws leaves no objects, so the handler must not run and nothing may reach
    // the caller.
    CommandDispatcher failing(state, replies, messenger, [](const SharedState &) -> std::unique_ptr<CommandObjects> {
        throw std::runtime_error("database cannot be opened");
    });
    bool ran = false;
    failing.registerCommand(QStringLiteral("addUser"), [&](const Command &) { ran = true; });
    EXPECT_NO_THROW(failing.ShPlayerFSCommand(QStringLiteral("addUser"), QStringLiteral("a")));
    EXPECT_FALSE(ran);
}

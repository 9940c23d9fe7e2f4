// What the command envelope costs: a shell command's round trip through the
// dispatcher (argument text, per-command objects with their own database
// connection, reply) against the bare store operation with its connection.

#include "RatioReporter.h"

#include <CommandDispatcher.h>
#include <RecordingMessenger.h>
#include <ReplySink.h>
#include <SharedState.h>
#include <ShellCommandObjects.h>
#include <ShellCommands.h>

#include <Settings.h>
#include <StoreConfig.h>
#include <uDBTransaction.h>
#include <uTables.h>

#include <QDir>
#include <QTemporaryDir>

using namespace velorix;

namespace {

// One default settings object feeds both the command factory and StoreConfig::forAppDir, so both
// sides of a pair get the same configuration.
const MemorySettings &settings()
{
    static const MemorySettings defaults;
    return defaults;
}

// An installation with thirty pupils, each with one result: a class's worth.
const QString &appDir()
{
    // Static, so the directory lives until the program exits and is created under the current
    // directory.
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-dispatcher-XXXXXX"));
    // Runs once, on the first call: it creates the database and its thirty pupils before any
    // benchmark uses the path.
    static const QString path = [] {
        const QString app = dir.path() + QLatin1Char('/');
        QDir(app).mkpath(QStringLiteral("database"));
        QDir(app).mkpath(QStringLiteral("folders"));
        const StoreConfig config = StoreConfig::forAppDir(app, settings());
        CreateUserDatabase(config);
        // Each pupil is added in a transaction of its own; pupil i gets the name suffix i and one
        // result that names i.
        for (int i = 1; i <= 30; ++i) {
            TDBTransaction t(config);
            QString reply;
            t.AddUser(QStringLiteral("Имя%1;Батькович;Фамилия%1;1.1.2001;Имя%1;пароль%1;б;true;true;8;0").arg(i),
                      reply);
            t.AddTestResult(QStringLiteral("1;1;1;70;%1;x").arg(i), reply);
        }
        return app;
    }();
    return path;
}

// Keeps only the latest variable sent, overwritten on each call, so a check after a command sees
// that command's reply.
class LastReply : public ReplySink
{
public:
    void sendVariable(const QString &name, const QString &value) override
    {
        last = name + QLatin1Char('=') + value;
    }
    QString last;
};

// The program's dispatcher with every command, on the benchmark installation.
struct Shell
{
    // The members are declared in this order so that state, replies and messenger exist before the
    // dispatcher is given them, and the dispatcher exists before commands. The fields are set
    // before any command runs.
    Shell()
        : dispatcher(state, replies, messenger, ShellCommandObjects::factory(settings()))
        , commands(dispatcher, ShellCommandServices())
    {
        state.AppDir = appDir();
        state.ContentDir = appDir();
        state.DatabaseAvailable = true;
    }
    SharedState state;
    LastReply replies;
    RecordingMessenger messenger;
    CommandDispatcher dispatcher;
    ShellCommands commands;
};

// The login of pupil 17, created in appDir; the command reply is expected to start with
// "validated=17;", and the store reply with "17;".
const QString kLogin = QStringLiteral("Фамилия17;Имя17;б;пароль17");
const QString kResult = QStringLiteral("1;1;1;%1;17;x");

void BM_Command_ValidateUser(benchmark::State &state)
{
    Shell shell;
    for (auto _ : state) {
        shell.dispatcher.ShPlayerFSCommand(QStringLiteral("validateUser"), kLogin);
        if (!shell.replies.last.startsWith(QLatin1String("validated=17;")))
            state.SkipWithError("the login failed");
    }
}

void BM_Store_ValidateUser(benchmark::State &state)
{
    const StoreConfig config = StoreConfig::forAppDir(appDir(), settings());
    for (auto _ : state) {
        TDBTransaction transaction(config);
        QString reply;
        transaction.ValidateUser(kLogin, reply);
        if (!reply.startsWith(QLatin1String("17;")))
            state.SkipWithError("the login failed");
        benchmark::DoNotOptimize(reply);
    }
}

void BM_Command_AddTestResult(benchmark::State &state)
{
    Shell shell;
    int score = 0;
    for (auto _ : state) {
        // The score runs 1, 2, …, 99, 0 and repeats, and every iteration stores a new row, so the
        // table grows on both sides as the run goes on.
        shell.dispatcher.ShPlayerFSCommand(QStringLiteral("addTestResult"), kResult.arg(++score % 100));
        if (shell.replies.last != QLatin1String("ResultAdded=true"))
            state.SkipWithError("the result was not stored");
    }
}

void BM_Store_AddTestResult(benchmark::State &state)
{
    const StoreConfig config = StoreConfig::forAppDir(appDir(), settings());
    int score = 0;
    for (auto _ : state) {
        TDBTransaction transaction(config);
        QString reply;
        transaction.AddTestResult(kResult.arg(++score % 100), reply);
        // The store side signals success with an empty reply; the command side sends
        // ResultAdded=true instead.
        if (!reply.isEmpty())
            state.SkipWithError("the result was not stored");
    }
}

} // namespace

// Microseconds for all four, since each pair must share one time unit.
BENCHMARK(BM_Command_ValidateUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_ValidateUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Command_AddTestResult)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_AddTestResult)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The database and its derived key before any timing starts.
    appDir();
    {
        // Opening and closing one transaction in its own scope means the first timed iteration
        // does not pay this one-time cost.
        TDBTransaction warm(StoreConfig::forAppDir(appDir(), settings()));
    }
    // runWithRatios adds fifteen interleaved repetitions by default; each command may take at most
    // 10% more wall time than its bare store operation.
    return velorix::bench::runWithRatios(argc, argv, {
        {"BM_Command_ValidateUser", "BM_Store_ValidateUser", 1.10, true},
        {"BM_Command_AddTestResult", "BM_Store_AddTestResult", 1.10, true},
    });
}

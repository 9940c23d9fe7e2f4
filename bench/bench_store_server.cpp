// The store on a PostgreSQL server against the embedded file: one login per
// command over the server's local socket, and lab hosts storing attempts at
// once. The benchmark starts a private server of its own and stops it after.

#include "RatioReporter.h"

#include <ServerConnection.h>
#include <Settings.h>
#include <StoreConfig.h>
#include <uDBInterface.h>
#include <uDBTransaction.h>
#include <uTables.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

using namespace velorix;

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-server-XXXXXX"));
    return dir;
}

// Not below the private temporary folder: under root the server runs as
// another user, who must reach its folder.
QString serverDir()
{
    return QDir::current().filePath(QStringLiteral("bench-store-server-pg"));
}

bool script(const QStringList &args)
{
    QProcess process;
    // Committed attempts are timed as a school's server writes them: to disk.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELORIX_PG_FSYNC"), QStringLiteral("on"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELORIX_PG_SCRIPT), args);
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

void fill(const StoreConfig &config)
{
    for (int i = 1; i <= 30; ++i) {
        TDBTransaction t(config);
        QString reply;
        t.AddUser(QStringLiteral("Имя%1;;Фамилия%1;;;пароль%1;б;;;8;0").arg(i), reply);
        t.AddTestResult(QStringLiteral("1;1;1;70;%1;x").arg(i), reply);
    }
}

// Thirty pupils with one result each, the same in both stores.
const StoreConfig &fileStore()
{
    static const StoreConfig config = [] {
        StoreConfig c = StoreConfig::forFile(folder().filePath("store.adb"), MemorySettings());
        CreateUserDatabase(c);
        fill(c);
        return c;
    }();
    return config;
}

const StoreConfig &serverStore()
{
    static const StoreConfig config = [] {
        if (!script({"start", serverDir(), "54331"}))
            throw std::runtime_error("the benchmark's server did not start");
        StoreConfig c = StoreConfig::forServer(
            QStringLiteral("host=%1/socket port=54331 dbname=velorix_test user=velorix").arg(serverDir()));
        c.serverTimeoutMs = 30000;
        CreateServerTables(c);
        fill(c);
        return c;
    }();
    return config;
}

void validate(benchmark::State &state, const StoreConfig &config)
{
    for (auto _ : state) {
        TDBTransaction transaction(config);
        QString reply;
        transaction.ValidateUser(QStringLiteral("Фамилия17;Имя17;б;пароль17"), reply);
        if (!reply.startsWith(QLatin1String("17;")))
            state.SkipWithError("the login failed");
        benchmark::DoNotOptimize(reply);
    }
}

void BM_File_ValidateUser(benchmark::State &state)
{
    validate(state, fileStore());
}

void BM_Server_ValidateUser(benchmark::State &state)
{
    validate(state, serverStore());
}

// state.range(0) hosts, each a process of its own with its own connection,
// store kAttempts attempts each; range(1) 1: all on one pupil's row (the
// worst case: every attempt waits for the row), 0: each host its own pupil.
constexpr int kAttempts = 100;

void BM_Server_HostsAddingAttempts(benchmark::State &state)
{
    const StoreConfig &config = serverStore();
    const int hosts = int(state.range(0));
    const bool oneRow = state.range(1) == 1;
    db::ServerConnection::dropKept();
    for (auto _ : state) {
        std::vector<pid_t> children;
        for (int host = 0; host < hosts; ++host) {
            const pid_t pid = fork();
            if (pid == 0) {
                const QString user = QString::number(oneRow ? 1 : host + 1);
                int failed = 0;
                for (int i = 0; i < kAttempts; ++i) {
                    TDBTransaction transaction(config);
                    QString reply;
                    transaction.AddTestResult(QStringLiteral("2;1;1;%1;%2;x").arg(i % 100).arg(user), reply);
                    failed += !reply.isEmpty();
                }
                _exit(failed == 0 ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                state.SkipWithError("a host failed to store an attempt");
        }
    }
    state.counters["attempts_per_s"] =
        benchmark::Counter(double(state.iterations()) * hosts * kAttempts, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_File_ValidateUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Server_ValidateUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Server_HostsAddingAttempts)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->ArgNames({"hosts", "one_row"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->Iterations(3);

int main(int argc, char **argv)
{
    fileStore();
    serverStore();
    const int rc = velorix::bench::runWithRatios(argc, argv, {
        {"BM_Server_ValidateUser", "BM_File_ValidateUser", 3.0, true},
    });
    db::ServerConnection::dropKept();
    script({"stop", serverDir()});
    return rc;
}

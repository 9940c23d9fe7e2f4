#include "StoreTestSupport.h"

#include <ServerConnection.h>
#include <uChecker.h>
#include <uTables.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::test;

namespace {

const QStringList kTables = {QStringLiteral("users"), QStringLiteral("results")};

void exec(const QString &conninfo, const QString &sql)
{
    db::ServerConnection(conninfo, 10000).exec(sql);
}

// The replies of the commands that reach the store, for one configuration.
QStringList failureForms(const StoreConfig &config)
{
    QStringList replies;
    TDBTransaction store(config);
    QString reply;
    store.AddUser(registration("Пётр", "Петров", "б", "p1"), reply);
    replies << reply;
    store.ValidateUser("Петров;Пётр;б;p1", reply);
    replies << reply;
    store.ValidateUser("1", reply);
    replies << reply;
    store.GetUsersData(reply);
    replies << reply;
    store.AddTestResult("1;1;1;70;1;x", reply);
    replies << reply;
    store.GetUserResults("1", reply);
    replies << reply;
    store.SetPassword("1;new", reply);
    replies << reply;
    store.DeleteUser("1", reply);
    replies << reply;
    return replies;
}

const QStringList kAllFalse = QStringList(8, QStringLiteral("false"));

} // namespace

TEST(ServerCheck, PassesTheStoreTablesAndRefusesTheRest)
{
    // A schema the password role owns, so its login reaches a complete store.
    exec(testServer(), "DROP SCHEMA IF EXISTS pwcheck CASCADE");
    const QString withPassword = testServer().replace("user=velorix", "user=velorix_pw");
    exec(withPassword + " password=lab-secret", "CREATE SCHEMA pwcheck");
    StoreConfig owned = StoreConfig::forServer(inSchema(withPassword + " password=lab-secret", "pwcheck"));
    CreateServerTables(owned);

    TestDatabase complete;
    TestDatabase noColumn;
    exec(noColumn.config().databaseServer, "ALTER TABLE results DROP COLUMN R_Num_Pop");
    TestDatabase noResults;
    exec(noResults.config().databaseServer, "DROP TABLE results");
    exec(testServer(), "DROP SCHEMA IF EXISTS emptyschema CASCADE");
    exec(testServer(), "CREATE SCHEMA emptyschema");

    const struct {
        const char *what;
        QString conninfo;
        bool passes;
        const char *reasonHas;
    } cases[] = {
        {"complete", complete.config().databaseServer, true, ""},
        {"password from the connection string", owned.databaseServer, true, ""},
        {"wrong password", inSchema(withPassword + " password=not-it", "pwcheck"), false, "password"},
        {"no tables", inSchema(testServer(), "emptyschema"), false, "users"},
        {"no results table", noResults.config().databaseServer, false, "results"},
        {"a column missing", noColumn.config().databaseServer, false, "R_Num_Pop"},
        {"no such database", QString(testServer()).replace("dbname=velorix_test", "dbname=absent"), false, "absent"},
        {"no server at the socket", "host=/nonexistent port=5432 dbname=x user=x", false, "/nonexistent"},
        {"unreachable host", "postgresql://someone:secret-pw@192.0.2.1:5432/lab", false, "***"},
    };
    for (const auto &c : cases) {
        StoreConfig config = StoreConfig::forServer(c.conninfo);
        config.serverTimeoutMs = 1000;
        QString reason;
        EXPECT_EQ(TChecker().CheckDatabase(config, kTables, &reason), c.passes) << c.what << ": "
                                                                              << reason.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reasonHas))) << c.what << ": " << reason.toStdString();
        for (const char *secret : {"lab-secret", "not-it", "secret-pw"})
            EXPECT_FALSE(reason.contains(secret)) << c.what << ": the reason shows a password";
        // The host keeps a store that fails the check closed; one it cannot
        // reach also answers every command with its failure.
        if (!c.passes && QString::fromUtf8(c.what) != "no results table" && QString::fromUtf8(c.what) != "a column missing") {
            EXPECT_EQ(failureForms(config), kAllFalse) << c.what;
        }
    }
    // The password role's complete store works as a lab host uses it.
    EXPECT_EQ(run(owned, [](TDBTransaction &t, QString &r) { t.AddUser(registration("Анна", "Котова", "а", "p"), r); }), "1");
    exec(testServer(), "DROP SCHEMA pwcheck CASCADE");
    exec(testServer(), "DROP SCHEMA emptyschema CASCADE");
}

TEST(ServerConcurrency, HostsShareRegistrationsAndAttemptsWithoutLosingAny)
{
    TestDatabase db;
    constexpr int kHosts = 4;
    constexpr int kRounds = 200;
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int worker = 0; worker < kHosts; ++worker) {
        auto host = std::make_unique<QProcess>();
        host->start(QStringLiteral(VELORIX_STORE_LOAD),
                    {db.config().databaseServer, QString::number(worker), QString::number(kRounds)});
        hosts.push_back(std::move(host));
    }
    int registered = 0, already = 0, failed = 0, stored = 0;
    for (auto &host : hosts) {
        ASSERT_TRUE(host->waitForFinished(300000));
        const QStringList words = QString::fromUtf8(host->readAllStandardOutput()).split(' ');
        ASSERT_EQ(words.size(), 8) << host->readAllStandardError().toStdString();
        registered += words[1].toInt();
        already += words[3].toInt();
        failed += words[5].toInt();
        stored += words[7].toInt();
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(registered, kRounds) << "each pupil registered exactly once";
    EXPECT_EQ(already, kRounds * (kHosts - 1));
    EXPECT_EQ(stored, kRounds * kHosts);

    QList<UserSummary> users;
    {
        TDBTransaction store(db.config());
        ASSERT_EQ(store.users(users), StoreOutcome::Done);
    }
    ASSERT_EQ(users.size(), kRounds);
    QSet<QString> ids;
    for (const UserSummary &user : users)
        ids.insert(user.id);
    EXPECT_EQ(ids.size(), kRounds) << "ids stay unique";
    // Scores 12, 24, 36, 48: every running average is exact, so any order of
    // the four attempts gives 30.
    for (const UserSummary &user : users) {
        const QString round = user.name.mid(5);
        const QStringList row = run(db.config(), [&](TDBTransaction &t, QString &r) { t.GetUserResults(user.id, r); })
                                    .split('/');
        ASSERT_EQ(row.size(), 8) << user.name.toStdString();
        EXPECT_EQ(row[2], QString::number(round.toInt() % 5)) << user.name.toStdString();
        EXPECT_EQ(row[4], "48") << user.name.toStdString();
        EXPECT_EQ(row[5], "30") << user.name.toStdString();
        EXPECT_EQ(row[6], QString::number(kHosts)) << user.name.toStdString();
        EXPECT_EQ(row[7], QStringLiteral("w%1").arg(row[3].toInt() / 12 - 1)) << "last and its text from one attempt";
    }
}

namespace {

void script(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(VELORIX_PG_SCRIPT), args);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The child stores attempt after attempt and reports each reply: the
// attempt's number, negated when it failed.
[[noreturn]] void storeAttemptsForever(const StoreConfig &config, int reportFd)
{
    for (int attempt = 1;; ++attempt) {
        QString reply;
        TDBTransaction transaction(config);
        transaction.AddTestResult(QStringLiteral("1;1;1;%1;1;%2").arg(attempt % 101).arg(attempt), reply);
        int report = reply.isEmpty() ? attempt : -attempt;
        if (reply != QLatin1String("") && reply != QLatin1String("false"))
            report = 0;
        if (write(reportFd, &report, sizeof report) != sizeof report)
            _exit(4);
    }
}

// Reads reports until `enough` says stop or `seconds` pass.
void readReports(int fd, std::vector<int> &reports, const std::function<bool()> &enough, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!enough() && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        int report = 0;
        if (read(fd, &report, sizeof report) == sizeof report)
            reports.push_back(report);
    }
}

} // namespace

TEST(ServerOutage, KilledServerAnswersFailureFormsThenWorksWithNothingHalfWritten)
{
    const QString dir = QStringLiteral(VELORIX_PG_OUTAGE_DIR);
    script({"start", dir, "54330"});
    const QString conninfo = QStringLiteral("host=%1/socket port=54330 dbname=velorix_test user=velorix").arg(dir);
    StoreConfig config = StoreConfig::forServer(conninfo);
    config.serverTimeoutMs = 1500;
    ASSERT_NO_THROW(CreateServerTables(config));
    db::ServerConnection::dropKept();

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        storeAttemptsForever(config, fds[1]);
    }
    close(fds[1]);
    std::vector<int> reports;
    const auto succeeded = [&] { return std::count_if(reports.begin(), reports.end(), [](int r) { return r > 0; }); };
    readReports(fds[0], reports, [&] { return succeeded() >= 50; }, 60);
    script({"stop", dir});
    // What was written before the stop is history; the one command in flight
    // at the stop may have finished either way.
    int early = 0;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (read(fds[0], &early, sizeof early) == sizeof early)
        reports.push_back(early);
    fcntl(fds[0], F_SETFL, 0);
    const std::size_t beforeOutage = reports.size();
    readReports(fds[0], reports, [&] { return reports.size() >= beforeOutage + 5; }, 60);
    const std::vector<int> duringOutage(reports.begin() + std::min(reports.size(), beforeOutage + 1), reports.end());
    script({"resume", dir});
    const long long beforeResume = succeeded();
    readReports(fds[0], reports, [&] { return succeeded() >= beforeResume + 50; }, 60);
    // The host dies mid-command as well.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    int report = 0;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (read(fds[0], &report, sizeof report) == sizeof report)
        reports.push_back(report);
    close(fds[0]);

    EXPECT_EQ(std::count(reports.begin(), reports.end(), 0), 0) << "only done and false are replies";
    ASSERT_FALSE(duringOutage.empty());
    EXPECT_TRUE(std::all_of(duringOutage.begin(), duringOutage.end(), [](int r) { return r < 0; }))
        << "while the server is down every attempt answers false";
    EXPECT_GE(succeeded(), beforeResume + 50) << "attempts work again after the restart";

    // Every reported attempt is stored once; at most the two in flight when
    // the server and the host died may have committed unreported.
    StoreConfig reader = config;
    reader.serverTimeoutMs = 10000;
    const QStringList row = run(reader, [](TDBTransaction &t, QString &r) { t.GetUserResults("1", r); }).split('/');
    ASSERT_EQ(row.size(), 8);
    const long long stored = row[6].toLongLong();
    EXPECT_GE(stored, succeeded());
    EXPECT_LE(stored, succeeded() + 2);
    // The last committed attempt wrote all of its row: its score and text agree.
    EXPECT_EQ(row[3].toInt(), row[7].toInt() % 101);
    db::ServerConnection::dropKept();
    script({"stop", dir});
}

namespace {

constexpr int kBoundMs = 1000;
// Generous: the bound is what a command waits for the server; the rest is
// the command's own work on a loaded test machine.
constexpr qint64 kWithinMs = 5 * kBoundMs;

// A TCP listener on the loopback: the kernel takes each connection, and
// nothing ever answers on it.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 64) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            ADD_FAILURE() << "no listener: " << std::strerror(errno);
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    QString conninfo() const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=lab user=lab").arg(m_port);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// One line per command the host runs against the server: its name, its reply
// and how long it took.
QString timedCommands(const StoreConfig &config)
{
    QString lines;
    const auto timed = [&](const char *name, const std::function<QString()> &command) {
        QElapsedTimer clock;
        clock.start();
        const QString reply = command();
        lines += QStringLiteral("%1|%2|%3\n").arg(QString::fromLatin1(name), reply).arg(clock.elapsed());
    };
    timed("validateUser", [&] { return run(config, [](TDBTransaction &t, QString &r) { t.ValidateUser("1", r); }); });
    timed("addTestResult", [&] {
        return run(config, [](TDBTransaction &t, QString &r) { t.AddTestResult("1;1;1;70;1;x", r); });
    });
    timed("getUsersData", [&] { return run(config, [](TDBTransaction &t, QString &r) { t.GetUsersData(r); }); });
    timed("start-up check", [&] {
        QString reason;
        return TChecker().CheckDatabase(config, kTables, &reason) ? QStringLiteral("passed") : reason;
    });
    return lines;
}

struct ChildRun
{
    bool finished = false;
    QStringList lines;
};

// Runs `work` in a child process, so that a command that never returns is
// seen as such and ended; `ready` is called once the child wrote "ready".
ChildRun inChild(const std::function<QString(int readyFd, int goFd)> &work, const std::function<void()> &ready,
                 int limitSeconds)
{
    int out[2], go[2];
    if (pipe(out) != 0 || pipe(go) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(go[1]);
        const QByteArray result = work(out[1], go[0]).toUtf8();
        const bool written = write(out[1], result.constData(), size_t(result.size())) == result.size();
        _exit(written ? 0 : 3);
    }
    close(out[1]);
    close(go[0]);
    ChildRun result;
    QByteArray received;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    bool readySeen = false;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            result.finished = true;
            break;
        }
        received.append(buffer, got);
        if (!readySeen && received.startsWith("ready\n")) {
            readySeen = true;
            received.remove(0, 6);
            ready();
            if (write(go[1], "g", 1) != 1)
                break;
        }
    }
    if (!result.finished)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    result.finished = result.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    close(out[0]);
    close(go[1]);
    result.lines = QString::fromUtf8(received).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

void expectEachFailedWithinTheBound(const QString &what, const ChildRun &run)
{
    ASSERT_TRUE(run.finished) << what.toStdString() << ": a command still waits";
    ASSERT_EQ(run.lines.size(), 4) << what.toStdString() << ": " << run.lines.join(" / ").toStdString();
    for (const QString &line : run.lines) {
        const QStringList f = line.split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        if (f[0] == QLatin1String("start-up check"))
            EXPECT_TRUE(f[1].contains(QStringLiteral("did not answer within %1 ms").arg(kBoundMs)))
                << what.toStdString() << ": " << line.toStdString();
        else
            EXPECT_EQ(f[1], "false") << what.toStdString() << ": " << line.toStdString();
        EXPECT_LT(f[2].toLongLong(), kWithinMs) << what.toStdString() << ": " << line.toStdString();
    }
}

struct ToolRun
{
    bool finished = false;
    int exitCode = -1;
    QString err;
    qint64 ms = 0;
};

ToolRun velorixDbCheck(const QTemporaryDir &dir, const QString &conninfo)
{
    const QString path = dir.filePath(QStringLiteral("velorix.ini"));
    QFile settings(path);
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    settings.write("[GeneralSettings]\nDatabaseServer=" + conninfo.toUtf8()
                   + "\nDatabaseServerTimeoutMs=" + QByteArray::number(kBoundMs) + "\n");
    settings.close();
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VELORIX_DB_TOOL), {QStringLiteral("check"), QStringLiteral("--settings"), path});
    ToolRun result;
    result.finished = process.waitForFinished(30000);
    result.ms = clock.elapsed();
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void expectToolFailedWithinTheBound(const QString &what, const ToolRun &run)
{
    ASSERT_TRUE(run.finished) << what.toStdString() << ": velorix-db check still waits after 30 s";
    EXPECT_EQ(run.exitCode, 1) << what.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("did not answer within %1 ms").arg(kBoundMs)))
        << what.toStdString() << ": " << run.err.toStdString();
    EXPECT_LT(run.ms, kWithinMs) << what.toStdString();
}

} // namespace

// A server that takes the connection and never answers: every command of the
// host, its start-up check and velorix-db fail within the time bound.
TEST(ServerTimeBound, ASilentListenerFailsEachCommandWithinTheBound)
{
    SilentListener listener;
    StoreConfig config = StoreConfig::forServer(listener.conninfo());
    config.serverTimeoutMs = kBoundMs;
    expectEachFailedWithinTheBound(
        "silent listener", inChild([&](int, int) { return timedCommands(config); }, [] {}, 30));
    QTemporaryDir dir;
    expectToolFailedWithinTheBound("velorix-db, silent listener", velorixDbCheck(dir, listener.conninfo()));
}

// A real server stopped with SIGSTOP: the host's kept connection and new
// connections alike.
TEST(ServerTimeBound, AFrozenServerFailsEachCommandWithinTheBoundThenWorksAgain)
{
    const QString dir = QStringLiteral(VELORIX_PG_FROZEN_DIR);
    script({"start", dir, "54331"});
    const QString conninfo = QStringLiteral("host=%1/socket port=54331 dbname=velorix_test user=velorix").arg(dir);
    StoreConfig config = StoreConfig::forServer(conninfo);
    config.serverTimeoutMs = kBoundMs;
    ASSERT_NO_THROW(CreateServerTables(config));
    db::ServerConnection::dropKept();
    ASSERT_EQ(run(config, [](TDBTransaction &t, QString &r) { t.AddUser(registration("Пётр", "Петров", "б", "p1"), r); }),
              "1");
    db::ServerConnection::dropKept();

    const ChildRun frozen = inChild(
        [&](int readyFd, int goFd) {
            // A command first, so the next one starts on the connection kept from it.
            const QString before = run(config, [](TDBTransaction &t, QString &r) { t.GetUsersData(r); });
            if (!before.contains(QString::fromUtf8("Петров")) || write(readyFd, "ready\n", 6) != 6)
                return QStringLiteral("the first command failed: ") + before;
            char go = 0;
            if (read(goFd, &go, 1) != 1)
                return QStringLiteral("no go");
            return timedCommands(config);
        },
        [&] { script({"freeze", dir}); }, 30);
    QTemporaryDir settings;
    const ToolRun tool = velorixDbCheck(settings, conninfo);
    script({"thaw", dir});

    expectEachFailedWithinTheBound("frozen server", frozen);
    expectToolFailedWithinTheBound("velorix-db, frozen server", tool);
    // Thawed, it serves the next command.
    EXPECT_TRUE(run(config, [](TDBTransaction &t, QString &r) { t.GetUsersData(r); }).contains(QString::fromUtf8("Петров")));
    db::ServerConnection::dropKept();
    script({"stop", dir});
}

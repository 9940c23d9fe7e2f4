#include "../store/StoreTestSupport.h"

#include <ServerConnection.h>

#include "ToolRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

namespace {

Outcome tool(const QStringList &arguments)
{
    return runTool(QStringLiteral(VELORIX_DB_TOOL), arguments);
}

QString reply(const StoreConfig &config, const std::function<void(TDBTransaction &, QString &)> &operation)
{
    return run(config, operation);
}

QString addUser(const StoreConfig &config, const char *name, const char *surname, const char *letter)
{
    return reply(config, [&](TDBTransaction &t, QString &r) {
        t.AddUser(registration(QString::fromUtf8(name), QString::fromUtf8(surname), QString::fromUtf8(letter), "pw"), r);
    });
}

void addAttempts(const StoreConfig &config, const QString &test, const QString &userId, std::initializer_list<int> scores,
                 const QString &extra)
{
    for (int score : scores)
        ASSERT_EQ(reply(config, [&](TDBTransaction &t, QString &r) {
                      t.AddTestResult(test + QStringLiteral(";%1;%2;%3").arg(score).arg(userId, extra), r);
                  }), "");
}

QString results(const StoreConfig &config, const QString &userId)
{
    return reply(config, [&](TDBTransaction &t, QString &r) { t.GetUserResults(userId, r); });
}

QString users(const StoreConfig &config)
{
    return reply(config, [](TDBTransaction &t, QString &r) { t.GetUsersData(r); });
}

// A database file of an installation with another database password.
QByteArray otherInstallation(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("other.adb"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELORIX_DB_PASSWORD"), QStringLiteral("another school"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELORIX_DB_TOOL), {QStringLiteral("init"), path});
    process.waitForFinished(60000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A lab computer's database file, made by the tool as an installation's is.
StoreConfig labFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("lab.adb"));
    EXPECT_EQ(tool({"init", path}).exitCode, 0);
    return StoreConfig::forTool(path);
}

} // namespace

TEST(VelorixDbServer, InitCheckListAndExportOnAServer)
{
    db::ServerConnection(testServer(), 10000).exec("DROP SCHEMA IF EXISTS toolinit CASCADE");
    db::ServerConnection(testServer(), 10000).exec("CREATE SCHEMA toolinit");
    const QString conninfo = inSchema(testServer(), "toolinit");
    Outcome o = tool({"check", "--server", conninfo});
    EXPECT_EQ(o.exitCode, 1) << "no tables yet";
    EXPECT_TRUE(o.err.contains("users")) << o.err.toStdString();
    o = tool({"init", "--server", conninfo});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    o = tool({"check", "--server", conninfo});
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    // A second init changes nothing that is there.
    const StoreConfig config = StoreConfig::forServer(conninfo);
    ASSERT_EQ(addUser(config, "Пётр", "Петров", "б"), "1");
    addAttempts(config, "2;1;3", "1", {80}, "=cmd");
    o = tool({"init", "--server", conninfo});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains("exists")) << o.err.toStdString();
    EXPECT_EQ(users(config), "Пётр,Петров,б,1");

    o = tool({"users", "--server", conninfo});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains("1\tПетров\tПётр\t8б\tno")) << o.out.toStdString();
    o = tool({"results", "--csv", "--server", conninfo});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QStringList lines = o.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << o.out.toStdString();
    EXPECT_EQ(lines[1], "1,Петров,Пётр,8б,2,1,3,80,80,80,1,\"'=cmd\"");

    // A password on the command line is refused before anything happens.
    db::ServerConnection(testServer(), 10000).exec("CREATE SCHEMA IF NOT EXISTS toolpw");
    o = tool({"init", "--server", inSchema(testServer(), "toolpw") + " password=lab-secret"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains(".pgpass")) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("lab-secret"));
    EXPECT_EQ(db::ServerConnection(testServer(), 10000)
                  .exec("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'toolpw'")
                  .rows.value(0).value(0),
              "0");
    db::ServerConnection::dropKept();
    db::ServerConnection(testServer(), 10000).exec("DROP SCHEMA toolinit CASCADE");
    db::ServerConnection(testServer(), 10000).exec("DROP SCHEMA toolpw CASCADE");
}

TEST(VelorixDbServer, ImportMergesPupilsAndCountsAFileOnce)
{
    TestDatabase server;
    const StoreConfig &lab = server.config();
    ASSERT_EQ(addUser(lab, "Пётр", "Петров", "б"), "1");
    ASSERT_EQ(addUser(lab, "Олег", "Сидоров", "а"), "2");
    addAttempts(lab, "1;1;1", "1", {90, 60}, "server");        // last 60, best 90, average 75, 2 attempts

    QTemporaryDir dir;
    const StoreConfig file = labFile(dir);
    ASSERT_EQ(addUser(file, "Анна", "Котова", "а"), "1");
    ASSERT_EQ(addUser(file, "Пётр", "Петров", "б"), "2");
    addAttempts(file, "1;1;1", "2", {80, 30, 40}, "file");     // last 40, best 80, average 50, 3 attempts
    addAttempts(file, "1;1;2", "2", {70}, "new test");
    addAttempts(file, "3;1;1", "1", {55, 56}, "anna");          // 55.5 rounds to the even 56
    addAttempts(file, "1;1;1", "9", {10}, "nobody's");          // an id without a user

    Outcome o = tool({"import", file.databasePath, "--server", lab.databaseServer});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains("1 pupils added, 1 merged; 2 results added, 1 merged; 1 results of no user"))
        << o.out.toStdString();
    EXPECT_TRUE(o.out.contains("merged: Петров Пётр 8б (id 1)")) << o.out.toStdString();

    const struct { const char *userId; const char *rows; } expected[] = {
        // Attempts added, best the higher, average (75*2 + 50*3) / 5, last and text from the file.
        {"1", "1/1/1/40/90/60/5/file;1/1/2/70/70/70/1/new test"},
        {"2", "nil"},
        {"3", "3/1/1/56/56/56/2/anna"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(results(lab, e.userId), e.rows) << "user " << e.userId;
    EXPECT_EQ(users(lab), "Пётр,Петров,б,1;Олег,Сидоров,а,2;Анна,Котова,а,3");
    // The imported pupil logs in with the password he had on his computer.
    EXPECT_EQ(reply(lab, [](TDBTransaction &t, QString &r) { t.ValidateUser("Котова;Анна;а;pw", r); }).section(';', 0, 0), "3");

    o = tool({"import", file.databasePath, "--server", lab.databaseServer});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains("nothing added")) << o.out.toStdString();
    EXPECT_EQ(results(lab, "1"), expected[0].rows);
    EXPECT_EQ(users(lab), "Пётр,Петров,б,1;Олег,Сидоров,а,2;Анна,Котова,а,3");
}

TEST(VelorixDbServer, ImportRefusesADamagedOrForeignFileAndWritesNothing)
{
    TestDatabase server;
    const StoreConfig &lab = server.config();
    ASSERT_EQ(addUser(lab, "Пётр", "Петров", "б"), "1");
    addAttempts(lab, "1;1;1", "1", {90}, "server");

    QTemporaryDir dir;
    const StoreConfig good = labFile(dir);
    ASSERT_EQ(addUser(good, "Пётр", "Петров", "б"), "1");
    addAttempts(good, "1;1;1", "1", {10}, "file");
    QFile source(good.databasePath);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    const struct { const char *name; QByteArray content; } cases[] = {
        {"foreign.adb", QByteArray("SQLite format 3").append(4096, '\x11')},
        {"empty.adb", QByteArray()},
        {"truncated.adb", bytes.left(bytes.size() / 2)},
        {"other-password.adb", otherInstallation(dir)},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        const Outcome o = tool({"import", path, "--server", lab.databaseServer});
        EXPECT_EQ(o.exitCode, 1) << c.name << ": " << o.out.toStdString();
        EXPECT_FALSE(o.err.isEmpty()) << c.name;
    }
    const Outcome missing = tool({"import", dir.filePath("absent.adb"), "--server", lab.databaseServer});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(results(lab, "1"), "1/1/1/90/90/90/1/server");
    EXPECT_EQ(users(lab), "Пётр,Петров,б,1");
    EXPECT_EQ(db::ServerConnection(lab.databaseServer, 10000).exec("SELECT count(*) FROM imported_files").rows.value(0).value(0), "0");
    // The good file still imports afterwards.
    EXPECT_EQ(tool({"import", good.databasePath, "--server", lab.databaseServer}).exitCode, 0);
    EXPECT_EQ(results(lab, "1"), "1/1/1/10/90/50/2/file");
}

// The tool reaches the server a host's settings file names, password and all.
TEST(VelorixDbServer, TakesTheServerFromAHostSettingsFile)
{
    db::ServerConnection(testServer(), 10000).exec("DROP SCHEMA IF EXISTS toolsettings CASCADE");
    db::ServerConnection(testServer(), 10000).exec("CREATE SCHEMA toolsettings");
    QTemporaryDir dir;
    const auto settingsFile = [&](const char *name, const QByteArray &text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    };
    // Written as the host's settings file may have been, Windows line ends and all.
    const QString host = settingsFile(
        "velorix.ini", "[GeneralSettings]\r\nDatabaseServer = " + inSchema(testServer(), "toolsettings").toUtf8()
                           + "\r\nDatabaseServerTimeoutMs=5000\r\n");
    Outcome o = tool({"init", "--settings", host});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    o = tool({"check", "--settings", host});
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(db::ServerConnection(testServer(), 10000)
                  .exec("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'toolsettings' "
                        "AND table_name IN ('users', 'results')")
                  .rows.value(0).value(0).toInt(),
              2);

    const QString fileOnly = settingsFile("file.ini", "[GeneralSettings]\r\nCipherKey=abc\r\n");
    o = tool({"users", "--settings", fileOnly});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains("DatabaseServer")) << o.err.toStdString();
    o = tool({"users", "--settings", dir.filePath("missing.ini")});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains("missing.ini")) << o.err.toStdString();
    o = tool({"users", "--settings", host, "--server", inSchema(testServer(), "toolsettings")});
    EXPECT_EQ(o.exitCode, 2);
    db::ServerConnection::dropKept();
    db::ServerConnection(testServer(), 10000).exec("DROP SCHEMA toolsettings CASCADE");
}

// The host executable serving a course shell end to end, on the Xvfb display:
// a movie of our own registers a pupil, logs in, stores a result, reads it
// back, checks each reply inside the running movie, and ends the program.

#include <CourseScript.h>
#include <IniSettings.h>
#include <Settings.h>
#include <StoreConfig.h>
#include <uCrypto.h>
#include <uDBTransaction.h>
#include <uTables.h>
#include <ServerConnection.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace velorix;

constexpr int kTimeoutMs = 90000;

// One exchange of the script: the command, and how its reply must read.
struct Exchange
{
    QString command;
    QString argument;
    QString replyVariable;
    QString expected;
    bool prefixOnly = false; ///< the reply must start with `expected`
};

// A course shell that runs `script` one exchange at a time: it sends a
// command, waits until the reply variable is set, then reports
// fscommand("ok_" + variable) or ("bad_" + variable) and goes on; at the end
// it sends `lastCommand` and stops asking.
QByteArray scriptMovie(const QList<Exchange> &script, const QString &lastCommand, const QString &lastArgument)
{
    QList<CourseStep> steps;
    for (const Exchange &e : script)
        steps << CourseStep{CourseStep::Send, e.command, e.argument, e.replyVariable, e.expected, e.prefixOnly};
    steps << CourseStep{CourseStep::Send, lastCommand, lastArgument, QString(), std::nullopt, false};
    return courseScriptMovie(steps);
}

class CommandsHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDir dir(install.path());
        dir.mkpath(QStringLiteral("database"));
        dir.mkpath(QStringLiteral("folders"));
        CreateUserDatabase(StoreConfig::forAppDir(install.path(), MemorySettings()));
        // The settings file lies beside the executable: a copy of it here
        // keeps the test's settings out of the build tree.
        host = dir.filePath(QStringLiteral("velorix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELORIX_HOST_PATH), host));
        QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral("Desktop"));
        QDir(home.path()).mkpath(QStringLiteral(".config"));
    }

    void writeMovie(const QByteArray &movie)
    {
        QFile file(QDir(install.path()).filePath(QStringLiteral("start.swf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(movie);
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path()); // the single-instance lock's folder
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), temp.path());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velorix.command.debug=true"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(install.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(host, {});
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    QString log()
    {
        m_log += QString::fromUtf8(process.readAll());
        return m_log;
    }
    void clearLog() { m_log.clear(); }

    QTemporaryDir install;
    QTemporaryDir temp;
    QTemporaryDir home;
    QString host;
    QProcess process;

private:
    QString m_log;
};

TEST_F(CommandsHostTest, ACourseShellRegistersLogsInStoresAResultAndEndsTheProgram)
{
    const QString login = QStringLiteral("Петров;Иван;а;секрет");
    writeMovie(scriptMovie(
        {
            {"addUser", "Иван;Петров;а;секрет;1", "registred", "1"},
            {"validateUser", login, "validated", "1;Иван;Батькович;Петров;1.1.2001;true;Иван;", true},
            {"addTestResult", "1;2;3;70;1;демо", "ResultAdded", "true"},
            {"getUserResults", "1", "UserResults", "1/2/3/70/70/70/1/демо"},
        },
        QStringLiteral("app_exit"), login));
    start();

    ASSERT_TRUE(process.waitForFinished(kTimeoutMs)) << "the program did not end:\n" << log().toStdString();
    const QString output = log();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    for (const char *variable : {"registred", "validated", "ResultAdded", "UserResults"}) {
        SCOPED_TRACE(variable);
        EXPECT_TRUE(output.contains(QStringLiteral("fscommand ok_%1").arg(QLatin1String(variable))))
            << output.toStdString();
    }
    EXPECT_FALSE(output.contains(QStringLiteral("fscommand bad_"))) << output.toStdString();

    // What the commands left behind.
    EXPECT_TRUE(QFileInfo(install.filePath(QStringLiteral("folders/8а/Петров Иван"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Desktop/Велорикс Петров Иван.desktop"))));
    IniSettings settings(install.filePath(QStringLiteral("velorix.ini")));
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.value(QStringLiteral("UserSettings"), QStringLiteral("LastSurname")),
              EncryptString(QStringLiteral("Петров"), QStringLiteral("ALPHA_MASK")));
    EXPECT_EQ(DecryptString(settings.value(QStringLiteral("UserSettings"), QStringLiteral("LastPassword")),
                            QStringLiteral("ALPHA_MASK")),
              QStringLiteral("секрет"));
    EXPECT_GT(settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("FWid")).toInt(), 0);
    EXPECT_GT(settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("FHei")).toInt(), 0);
    // Passwords never reach the log.
    EXPECT_FALSE(output.contains(QStringLiteral("секрет"))) << output.toStdString();
}

#ifdef VELORIX_TEST_SERVER
// Two lab computers with no database file of their own share one server:
// a pupil registered on the first logs in on the second and finds his result.
TEST_F(CommandsHostTest, TwoHostsOnOneServerShareAPupilAndHisResults)
{
    const QString schema = QStringLiteral("hosts%1").arg(QCoreApplication::applicationPid());
    const QString base = QStringLiteral(VELORIX_TEST_SERVER);
    db::ServerConnection(base, 10000).exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    db::ServerConnection(base, 10000).exec(QStringLiteral("CREATE SCHEMA ") + schema);
    const QString conninfo = base + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
    StoreConfig server = StoreConfig::forServer(conninfo);
    ASSERT_NO_THROW(CreateServerTables(server));
    ASSERT_TRUE(QDir(install.filePath(QStringLiteral("database"))).removeRecursively());

    const auto useServer = [&] {
        IniSettings settings(install.filePath(QStringLiteral("velorix.ini")));
        ASSERT_TRUE(settings.load());
        ASSERT_TRUE(settings.setValue(QStringLiteral("GeneralSettings"), QStringLiteral("DatabaseServer"), conninfo));
        ASSERT_TRUE(settings.save());
    };
    const QString login = QStringLiteral("Петров;Иван;а;секрет");
    useServer();
    writeMovie(scriptMovie(
        {
            {"addUser", "Иван;Петров;а;секрет;1", "registred", "1"},
            {"addTestResult", "1;2;3;70;1;первый", "ResultAdded", "true"},
        },
        QStringLiteral("app_exit"), login));
    start();
    ASSERT_TRUE(process.waitForFinished(kTimeoutMs)) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("fscommand bad_"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("fscommand ok_ResultAdded"))) << log().toStdString();

    // The second computer: a fresh installation folder, the same server.
    TearDown();
    process.close();
    install.remove();
    QTemporaryDir second;
    const QDir dir(second.path());
    dir.mkpath(QStringLiteral("folders"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELORIX_HOST_PATH), dir.filePath(QStringLiteral("velorix"))));
    host = dir.filePath(QStringLiteral("velorix"));
    QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    IniSettings settings(dir.filePath(QStringLiteral("velorix.ini")));
    ASSERT_TRUE(settings.setValue(QStringLiteral("GeneralSettings"), QStringLiteral("DatabaseServer"), conninfo));
    ASSERT_TRUE(settings.save());
    QFile movie(dir.filePath(QStringLiteral("start.swf")));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.write(scriptMovie(
        {
            // Known on the server already: the shell is refused.
            {"addUser", "Иван;Петров;а;секрет;1", "registred", "false"},
            {"validateUser", login, "validated", "1;Иван;", true},
            {"addTestResult", "1;2;3;90;1;второй", "ResultAdded", "true"},
            {"getUserResults", "1", "UserResults", "1/2/3/90/90/80/2/второй"},
        },
        QStringLiteral("app_exit"), login));
    movie.close();
    process.setWorkingDirectory(second.path());
    clearLog();
    process.start(host, {});
    ASSERT_TRUE(process.waitForFinished(kTimeoutMs)) << log().toStdString();
    const QString output = log();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    for (const char *variable : {"registred", "validated", "ResultAdded", "UserResults"})
        EXPECT_TRUE(output.contains(QStringLiteral("fscommand ok_%1").arg(QLatin1String(variable))))
            << variable << "\n" << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("fscommand bad_"))) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("database")))) << "no file of its own";
    db::ServerConnection(base, 10000).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

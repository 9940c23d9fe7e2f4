#include "../store/StoreTestSupport.h"
#include "ToolRun.h"

#include <Settings.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <iterator>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

namespace {

Outcome tool(const QStringList &arguments, const QString &password = QString())
{
    QProcessEnvironment extra;
    if (!password.isEmpty())
        extra.insert(QStringLiteral("VELORIX_DB_PASSWORD"), password);
    return runTool(QStringLiteral(VELORIX_DB_TOOL), arguments, extra, 30000);
}

} // namespace

TEST(VelorixDbTool, InitCreatesADatabaseTheStoreAccepts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database/velorix_db.adb"));
    Outcome o = tool({"init", path});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(tool({"check", path}).exitCode, 0);
    const StoreConfig config = StoreConfig::forAppDir(dir.path(), MemorySettings());
    EXPECT_EQ(run(config, [](TDBTransaction &t, QString &r) { t.AddUser(registration("Пётр", "Петров", "б", "p"), r); }), "1");

    // A second init never overwrites.
    const QByteArray before = readFile(path);
    o = tool({"init", path});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains("exists")) << o.err.toStdString();
    EXPECT_EQ(readFile(path), before);
}

TEST(VelorixDbTool, ListsUsersAndExportsResults)
{
    TestDatabase db;
    run(db.config(), [](TDBTransaction &t, QString &r) { t.AddUser(registration("Пётр", "Петров", "б", "p"), r); });
    run(db.config(), [](TDBTransaction &t, QString &r) { t.AddTestResult("2;1;3;80;1;\"quoted\", text", r); });
    Outcome o = tool({"users", db.path()});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains("1\tПетров\tПётр\t8б\tno")) << o.out.toStdString();
    o = tool({"results", "--csv", db.path()});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QStringList lines = o.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << o.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("user_id,surname,name,class,chapter"));
    // Quotes arrive removed by the shell boundary only; the store keeps what it got.
    EXPECT_EQ(lines[1], "1,Петров,Пётр,8б,2,1,3,80,80,80,1,\"\"\"quoted\"\", text\"");
}

// A pipe or a device in the database's place is named and never waited on.
TEST(VelorixDbTool, RefusesWhatIsNoFileWithoutWaiting)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.adb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.adb");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const struct { QString path; const char *says; } cases[] = {
        {pipe, "a named pipe"},
        {zero, "a device"},
    };
    for (const auto &c : cases) {
        for (const char *command : {"check", "users"}) {
            const Outcome o = tool({QString::fromLatin1(command), c.path});
            EXPECT_EQ(o.exitCode, 1) << command << " " << c.path.toStdString();
            EXPECT_TRUE(o.err.contains(QLatin1String(c.says)) && o.err.contains(c.path))
                << command << ": " << o.err.toStdString();
        }
    }
}

TEST(VelorixDbTool, ExplainsFailuresWithExitCodes)
{
    TestDatabase db;
    QTemporaryDir dir;
    const QString foreign = dir.filePath("foreign.adb");
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3").leftJustified(8192, '\0'));
    }
    const struct { QStringList args; QString password; int code; const char *says; } cases[] = {
        {{"check", dir.filePath("absent.adb")}, {}, 1, "does not exist"},
        {{"users", dir.filePath("absent.adb")}, {}, 1, "does not exist"},
        {{"check", foreign}, {}, 1, "not a user database"},
        {{"results", "--csv", foreign}, {}, 1, "not a user database"},
        {{"check", db.path()}, "wrong password", 1, "password"},
        {{"frobnicate", db.path()}, {}, 2, "Usage"},
        {{"check"}, {}, 2, "Usage"},
        {{"results", db.path()}, {}, 2, "Usage"},
    };
    for (const auto &c : cases) {
        const Outcome o = tool(c.args, c.password);
        EXPECT_EQ(o.exitCode, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(o.err.contains(QLatin1String(c.says))) << c.args.join(' ').toStdString() << ": "
                                                           << o.err.toStdString();
    }
    const Outcome help = tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("results --csv"));
}

TEST(VelorixDbTool, CsvCellsNeverReadAsFormulas)
{
    TestDatabase db;
    ASSERT_EQ(run(db.config(), [](TDBTransaction &t, QString &r) { t.AddUser(registration("@Пётр", "=Петров", "б", "p"), r); }),
              "1");
    const struct
    {
        const char *extra;
        const char *cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1+2", "\"'+1+2\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"a=b", "a=b"},        // only the first character counts
        {"-5", "-5"},          // a number stays a number
        {"+7.5", "+7.5"},
    };
    int test = 0;
    for (const auto &c : cases) {
        const QString record = QStringLiteral("1;1;%1;-5;1;").arg(++test) + QString::fromUtf8(c.extra);
        ASSERT_EQ(run(db.config(), [&](TDBTransaction &t, QString &r) { t.AddTestResult(record, r); }), "")
            << c.extra;
    }
    const Outcome o = tool({"results", "--csv", db.path()});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QStringList lines = o.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1) << o.out.toStdString();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].extra);
        // Names neutralised, the negative score kept as a number.
        EXPECT_EQ(lines[i + 1],
                  QStringLiteral("1,\"'=Петров\",\"'@Пётр\",8б,1,1,%1,-5,-5,-5,1,").arg(i + 1)
                      + QString::fromUtf8(cases[i].cell));
    }
}

// No password of a lab server is ever printed: not on the refusal of one on
// the command line, not from a connection string libpq cannot read.
TEST(VelorixDbTool, NeverPrintsAServerPassword)
{
    const struct
    {
        const char *server;
        const char *secret;
    } onCommandLine[] = {
        {"postgresql://u:p?ss@127.0.0.1:1/lab", "p?ss"},
        {"postgresql://u:lab%secret@127.0.0.1:1/lab", "secret"},
        {"host=127.0.0.1 port=1 password=ab&cd", "ab&cd"},
        {"postgresql://u@127.0.0.1:1/lab?password=hidden1", "hidden1"},
    };
    for (const auto &c : onCommandLine) {
        const Outcome o = tool({"check", "--server", QString::fromUtf8(c.server)});
        EXPECT_EQ(o.exitCode, 2) << c.server;
        EXPECT_TRUE(o.err.contains(".pgpass")) << c.server << ": " << o.err.toStdString();
        EXPECT_FALSE((o.out + o.err).contains(QString::fromUtf8(c.secret))) << c.server;
    }

    // From a settings file, where a password may stand: the refusal names no
    // part of it.
    QTemporaryDir dir;
    const QString settings = dir.filePath("velorix.ini");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[GeneralSettings]\nDatabaseServer=postgresql://u:lab%secret@127.0.0.1:1/lab\n"
               "DatabaseServerTimeoutMs=1000\n");
    file.close();
    const Outcome o = tool({"check", "--settings", settings});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains("cannot be read")) << o.err.toStdString();
    EXPECT_FALSE((o.out + o.err).contains("secret")) << o.err.toStdString();
}

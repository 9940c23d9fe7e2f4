#include <Privileges.h>
#include "StoreTestSupport.h"

#include <Acs2File.h>
#include <uChecker.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::test;

using velorix::test::withoutPrivileges;

namespace {

const QStringList kTables{QStringLiteral("users"), QStringLiteral("results")};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}


} // namespace

TEST(Checker, PassesAGoodDatabaseAndAnEmptyList)
{
    TestDatabase db;
    TChecker checker;
    EXPECT_TRUE(checker.CheckDatabase(db.config(), kTables));
    EXPECT_TRUE(checker.CheckDatabase(db.config(), {}));
    QString reason;
    EXPECT_FALSE(checker.CheckDatabase(db.config(), {"users", "missing_table"}, &reason));
    EXPECT_TRUE(reason.contains("missing_table")) << reason.toStdString();
    // No connection stays open: a command can use the database right after.
    EXPECT_EQ(run(db.config(), [](TDBTransaction &t, QString &r) { t.GetUsersData(r); }), "nil");
}

TEST(Checker, SignatureLetterCaseIsIgnored)
{
    TestDatabase db;
    QByteArray bytes = db.fileBytes();
    bytes.replace(0, 4, "acs2");
    writeFile(db.path(), bytes);
    EXPECT_TRUE(TChecker().CheckDatabase(db.config(), kTables));
}

TEST(Checker, BadFilesFailAndStayUnchanged)
{
    TestDatabase good;
    const QByteArray original = good.fileBytes();
    QByteArray foreign = original;
    foreign.replace(0, 4, "SQLi");
    QByteArray wrongSignatureOnly = original;
    wrongSignatureOnly.replace(0, 4, "ACS3");
    const struct { const char *what; QByteArray bytes; QString password; } cases[] = {
        {"foreign file", foreign, {}},
        {"other signature", wrongSignatureOnly, {}},
        {"signature only", QByteArray("ACS2"), {}},
        {"shorter than the signature", QByteArray("AC"), {}},
        {"empty file", QByteArray(), {}},
        {"header without pages", original.left(db::kHeaderSize), {}},
        {"truncated in the first page", original.left(db::kHeaderSize + 1000), {}},
        {"truncated after the first page", original.left(original.size() - 4096), {}},
        {"wrong password", original, QStringLiteral("wrong password")},
        {"plain text", QByteArray("ACS2 is not a database, just text").repeated(300), {}},
    };
    for (const auto &c : cases) {
        TestDatabase db;
        writeFile(db.path(), c.bytes);
        StoreConfig config = db.config();
        if (!c.password.isEmpty())
            config.databasePassword = c.password;
        QString reason;
        EXPECT_FALSE(TChecker().CheckDatabase(config, kTables, &reason)) << c.what;
        EXPECT_FALSE(reason.isEmpty()) << c.what;
        EXPECT_EQ(db.fileBytes(), c.bytes) << c.what << ": the file was changed";
        // The store's operations fail as a whole: the transaction cannot even open.
        EXPECT_ANY_THROW(TDBTransaction transaction(config)) << c.what;
        EXPECT_EQ(db.fileBytes(), c.bytes) << c.what << ": the file was changed";
    }
}

TEST(Checker, MissingFileIsNotCreated)
{
    TestDatabase db;
    QFile::remove(db.path());
    QString reason;
    EXPECT_FALSE(TChecker().CheckDatabase(db.config(), kTables, &reason));
    EXPECT_TRUE(reason.contains("does not exist")) << reason.toStdString();
    EXPECT_FALSE(QFile::exists(db.path()));
}

TEST(ReadOnly, WritesAnswerFalseAndTheFileStaysAsItWas)
{
    for (const bool readOnlyFolder : {false, true}) {
        TestDatabase db;
        ASSERT_EQ(run(db.config(), [](TDBTransaction &t, QString &r) {
                      t.AddUser(registration("Пётр", "Петров", "б", "p1"), r);
                  }), "1");
        const QByteArray before = db.fileBytes();
        const QString folder = QFileInfo(db.path()).absolutePath();
        QFile::setPermissions(db.appDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                          | (readOnlyFolder ? QFile::Permissions() : QFile::WriteOwner | QFile::WriteOther));
        QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::ReadOther
                                             | (readOnlyFolder ? QFile::WriteOwner | QFile::WriteOther : QFile::Permissions()));
        const StoreConfig config = db.config();
        const bool asExpected = withoutPrivileges([&] {
            const auto reply = [&](const std::function<void(TDBTransaction &, QString &)> &op) {
                try {
                    return run(config, op);
                } catch (const std::exception &) {
                    return QStringLiteral("false");
                }
            };
            const QString added = reply([](TDBTransaction &t, QString &r) {
                t.AddUser(registration("Анна", "Котова", "а", "p2"), r);
            });
            const QString result = reply([](TDBTransaction &t, QString &r) { t.AddTestResult("1;1;1;70;1;x", r); });
            const QString password = reply([](TDBTransaction &t, QString &r) { t.SetPassword("1;new", r); });
            const QString deleted = reply([](TDBTransaction &t, QString &r) { t.DeleteUser("1", r); });
            return added == "false" && result == "false" && password == "false" && deleted == "false";
        });
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(asExpected) << (readOnlyFolder ? "read-only folder" : "read-only file");
        EXPECT_EQ(db.fileBytes(), before) << (readOnlyFolder ? "read-only folder" : "read-only file");
        QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(run(db.config(), [](TDBTransaction &t, QString &r) { t.GetUsersData(r); }), "Пётр,Петров,б,1");
    }
}

/*
 * Tests the encrypted database engine through TACRDatabase, TACRQuery and TACRTable, each case on
 * its own TestDatabase file. The cases cover transaction state errors, named parameter binding and
 * reading fields by name or position, rejection of bad SQL, and statements kept prepared across
 * runs, a schema change and more distinct texts than the connection keeps. Further cases cover the
 * table cursor, the exclusive file lock, the absence of plaintext in the file and its journal, and
 * creating a file with a password.
 */
#include <TestDatabase.h>

#include <Acs2File.h>
#include <EngineError.h>
#include <TACRDatabase.h>
#include <TACRQuery.h>
#include <TACRTable.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::db;
using velorix::test::TestDatabase;
using velorix::test::readFile;

namespace {

// Opens a TestDatabase file with its configured password; the optional arguments set how many
// times and how long the lock is retried when another connection holds the file.
struct Connection
{
    explicit Connection(const TestDatabase &db, int retries = 10, int delay = 500)
    {
        database.DatabaseFileName = db.path();
        database.CryptoParams.Password = db.config().databasePassword;
        database.LockParams.RetryCount = retries;
        database.LockParams.Delay = delay;
        // Connecting happens last, after the path, password and lock settings are in place; a
        // failure throws EngineError out of the constructor, which the exclusive-lock test relies
        // on.
        database.SetConnected(true);
    }
    TACRDatabase database;
};

} // namespace

TEST(Engine, TransactionsRaiseInTheWrongState)
{
    TestDatabase db;
    Connection c(db);
    // Commit and Rollback with no open transaction must throw, as must starting a second
    // transaction while one is open.
    EXPECT_THROW(c.database.Commit(true), EngineError);
    EXPECT_THROW(c.database.Rollback(), EngineError);
    c.database.StartTransaction();
    EXPECT_THROW(c.database.StartTransaction(), EngineError);
    c.database.ExecuteDirect("INSERT INTO users (U_id, U_name) VALUES (1, 'a')");
    c.database.Rollback();
    EXPECT_FALSE(c.database.InTransaction());

    // Counting rows after the rollback shows the direct INSERT was undone rather than only the
    // transaction flag being reset.
    TACRQuery query(&c.database);
    query.SQL << "SELECT count(*) FROM `users`";
    query.Open();
    EXPECT_EQ(query.FieldAsInteger(0), 0) << "the rollback kept the row";
}

TEST(Engine, QueryBindsNamedValuesAndReadsByNameOrPosition)
{
    TestDatabase db;
    Connection c(db);
    TACRQuery query(&c.database);
    query.SQL << "INSERT INTO users (U_id, U_name, U_is_passwd_remem) VALUES (:id, :name, :flag)";
    query.SetParam("id", 7);
    query.SetParam("name", QStringLiteral("Ёлка 'x'"));
    query.SetParam("flag", true);
    query.ExecSQL();
    query.ClearStatement();
    query.SQL << "SELECT U_id, U_name, U_is_passwd_remem, U_sex FROM users WHERE U_name = :name";
    query.SetParam("name", QStringLiteral("Ёлка 'x'"));
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldAsString("U_id"), "7");
    EXPECT_EQ(query.FieldAsInteger(0), 7);
    EXPECT_EQ(query.FieldAsString(1), "Ёлка 'x'");
    // The column name is written in lower case on purpose, so name lookup must ignore case; a true
    // boolean reads back as the text "True".
    EXPECT_EQ(query.FieldAsString("u_is_passwd_remem"), "True");
    EXPECT_EQ(query.FieldAsString("U_sex"), "") << "no value reads as the empty text";
    EXPECT_THROW(query.FieldAsString("no_such_column"), EngineError);
    EXPECT_THROW(query.FieldAsInteger(1), EngineError) << "text is not an integer";
    query.Next();
    EXPECT_TRUE(query.Eof());
}

TEST(Engine, BadStatementsRaise)
{
    TestDatabase db;
    Connection c(db);
    TACRQuery query(&c.database);
    // Four kinds of failure are tried: a misspelled keyword, an unknown table, a parameter that is
    // never bound and two statements in one text. Each must throw from both Open and ExecSQL.
    const char *statements[] = {
        "SELEC * FROM users",
        "SELECT * FROM no_such_table",
        "SELECT * FROM users WHERE U_id = :missing",
        "DELETE FROM users; DELETE FROM results",
    };
    for (const char *sql : statements) {
        query.ClearStatement();
        query.SQL << sql;
        EXPECT_THROW(query.Open(), EngineError) << sql;
        EXPECT_THROW(query.ExecSQL(), EngineError) << sql;
    }
    // A query built without a database must throw instead of running.
    TACRQuery unconnected;
    unconnected.SQL << "SELECT 1";
    EXPECT_THROW(unconnected.Open(), EngineError);
}

// Statements are kept prepared per connection; a kept one must behave as new.
TEST(Engine, ARepeatedStatementKeepsNothingFromItsLastRun)
{
    TestDatabase db;
    Connection c(db);
    TACRQuery query(&c.database);
    const QString insert = QStringLiteral("INSERT INTO users (U_id, U_name) VALUES (:id, :name)");
    // Each call clears the statement first and binds only the keys it is given, so any value left
    // over from an earlier run would show up as a success where a failure is expected.
    const auto add = [&](const QVariantHash &values) {
        query.ClearStatement();
        query.SQL << insert;
        for (auto it = values.begin(); it != values.end(); ++it)
            query.SetParam(it.key(), it.value());
        query.ExecSQL();
    };
    add({{"id", 1}, {"name", "a"}});
    EXPECT_THROW(add({{"id", 1}, {"name", "b"}}), EngineError) << "ids are unique";
    EXPECT_THROW(add({{"id", 2}}), EngineError) << "the last run's name must not stay bound";
    add({{"id", 2}, {"name", "c"}});

    // A transaction commits although the statements it ran are kept.
    c.database.StartTransaction();
    add({{"id", 3}, {"name", "d"}});
    c.database.Commit(true);

    const QString select = QStringLiteral("SELECT * FROM users WHERE U_id = :id");
    query.ClearStatement();
    query.SQL << select;
    query.SetParam("id", 2);
    query.Open();
    // The column count is saved before the ALTER so the second Open can show it prepared the
    // statement again and sees one more column.
    const int columns = int(query.FieldNames().size());
    EXPECT_EQ(query.FieldAsString("U_name"), "c");
    c.database.ExecuteDirect("ALTER TABLE users ADD COLUMN U_extra TEXT DEFAULT 'new'");
    query.ClearStatement();
    query.SQL << select;
    query.SetParam("id", 3);
    query.Open();
    EXPECT_EQ(query.FieldNames().size(), columns + 1) << "the kept statement missed the new column";
    EXPECT_EQ(query.FieldAsString("U_extra"), "new");
    EXPECT_EQ(query.FieldAsString("U_name"), "d");

    // More distinct statements than the connection keeps: the oldest are
    // let go and prepared again when they come back.
    for (int round = 0; round < 2; ++round) {
        // Forty texts differ only in the constant, so each is a separate statement; for n = 5 the
        // text is "SELECT :v + 5", and with v = 1000 it reads 1005. The second round brings back
        // statements the first round pushed out.
        for (int n = 0; n < 40; ++n) {
            query.ClearStatement();
            query.SQL << QStringLiteral("SELECT :v + %1").arg(n);
            query.SetParam("v", 1000);
            query.Open();
            ASSERT_EQ(query.FieldAsInteger(0), 1000 + n);
        }
    }
}

TEST(Engine, TableLastRowAndInsert)
{
    TestDatabase db;
    Connection c(db);
    TACRTable table(&c.database);
    // Opening an unknown table throws, and so does changing the table name while the table is
    // open.
    table.SetTableName("missing");
    EXPECT_THROW(table.Open(), EngineError);
    table.SetTableName("users");
    table.Open();
    EXPECT_THROW(table.SetTableName("results"), EngineError);
    table.Last();
    // Rows are inserted in the order 3, 9, 5, and Last must then land on 9.
    EXPECT_EQ(table.FieldAsInteger("U_id"), 0) << "an empty table reads 0";
    for (int id : {3, 9, 5}) {
        table.Insert();
        table.SetFieldInteger("U_id", id);
        table.SetFieldString("U_name", "n");
        table.SetFieldBoolean("U_is_passwd_remem", false);
        table.Post();
    }
    table.Last();
    EXPECT_EQ(table.FieldAsInteger("U_id"), 9) << "rows are kept in id order";
    // A fresh Insert is started so the unknown column fails on its own; the next Insert reuses id
    // 9 to test the duplicate check at Post.
    table.Insert();
    EXPECT_THROW(table.SetFieldString("no_such_column", "x"), EngineError);
    table.Insert();
    table.SetFieldInteger("U_id", 9);
    EXPECT_THROW(table.Post(), EngineError) << "ids are unique";
    table.Close();
}

TEST(Engine, ExclusiveConnectionHoldsTheFile)
{
    TestDatabase db;
    Connection first(db);
    // The second connection retries only twice with a short delay, so it fails quickly while the
    // first holds the file; after the first disconnects, the same settings succeed.
    EXPECT_THROW(Connection second(db, 2, 10), EngineError);
    first.database.SetConnected(false);
    Connection third(db, 2, 10);
    EXPECT_TRUE(third.database.Connected());
}

TEST(Engine, NoPlaintextReachesTheDisk)
{
    TestDatabase db;
    const QString marker = QStringLiteral("VisibleMarker-Пётр-1234567890");
    {
        Connection c(db);
        // Two hundred rows inside one open transaction give the data and the journal enough pages
        // to scan for the marker.
        c.database.StartTransaction();
        TACRQuery query(&c.database);
        for (int i = 1; i <= 200; ++i) {
            query.ClearStatement();
            query.SQL << "INSERT INTO users (U_id, U_name) VALUES (:id, :name)";
            query.SetParam("id", i);
            query.SetParam("name", marker);
            query.ExecSQL();
        }
        // The journal of a pending change must not show the data either.
        c.database.ExecuteDirect("UPDATE users SET U_sex = 'x'");
        // The journal is read while the UPDATE is still uncommitted, so it holds the pages from
        // before the change.
        const QByteArray journal = readFile(db.path() + "-journal");
        EXPECT_FALSE(journal.contains(marker.toUtf8()));
        c.database.Commit(true);
    }
    const QByteArray bytes = db.fileBytes();
    // After the connection is gone the whole file must start with the ACS2 marker and must contain
    // neither the marker text, nor schema SQL, nor the plain SQLite header.
    EXPECT_TRUE(bytes.startsWith("ACS2"));
    EXPECT_FALSE(bytes.contains(marker.toUtf8()));
    EXPECT_FALSE(bytes.contains("CREATE TABLE"));
    EXPECT_FALSE(bytes.contains("SQLite format 3"));
}

TEST(Engine, CreatingRefusesAnExistingFile)
{
    TestDatabase db;
    const QByteArray before = db.fileBytes();
    TACRDatabase database;
    database.DatabaseFileName = db.path();
    database.CryptoParams.Password = "x";
    // CreateDatabase on a file that already exists must throw and leave its bytes unchanged.
    EXPECT_THROW(database.CreateDatabase(), EngineError);
    EXPECT_EQ(db.fileBytes(), before);

    QTemporaryDir dir;
    TACRDatabase fresh;
    fresh.DatabaseFileName = dir.filePath("new.adb");
    fresh.CryptoParams.Password = "pw";
    fresh.CreateDatabase();
    fresh.ExecuteDirect("CREATE TABLE t (a)");
    fresh.SetConnected(false);
    // The header is compared only after disconnecting, when the file holds everything written so
    // far.
    const QByteArray header = readFile(fresh.DatabaseFileName).left(kHeaderSize);
    EXPECT_EQ(header, acs2Header());
    fresh.SetConnected(true);
    // The password is changed while connected, and connecting again with it must still fail.
    // Assigning the field does not change the key the file was written with.
    fresh.CryptoParams.Password = "other";
    fresh.SetConnected(false);
    EXPECT_THROW(fresh.SetConnected(true), EngineError);
    EXPECT_FALSE(fresh.Connected());
}

// The cipher that remembers authenticated pages must be invisible: the same
// file format as the library's own SQLCipher cipher, and never an answer for
// bytes it has not seen under the same key.

#include <TestDatabase.h>

#include <Acs2File.h>
#include <EngineError.h>
#include <TACRDatabase.h>
#include <TACRQuery.h>

#include <sqlite3.h>
#include <velorix_sqlcipher.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::db;
using velorix::test::TestDatabase;

namespace {

// Offsets in the page tests are computed as kHeaderSize + (page − 1) × kPageSize + offset; the
// first page starts right after the file header.
constexpr int kPageSize = 4096;

// Counters read from the page cipher; the tests compare only the difference between two reads,
// never absolute values.
struct Stats
{
    unsigned long long hits = 0;
    unsigned long long misses = 0;
};

Stats stats()
{
    Stats s;
    velorix_cached_cipher_stats(&s.hits, &s.misses);
    return s;
}

void connect(TACRDatabase &database, const QString &path, const QString &password)
{
    database.DatabaseFileName = path;
    database.CryptoParams.Password = password;
    database.SetConnected(true);
}

// Ids start at 1 and follow the list order, so the users table must be empty. All rows go into one
// transaction committed at the end.
void insertNames(TACRDatabase &database, const QStringList &names)
{
    TACRQuery query(&database);
    database.StartTransaction();
    int id = 1;
    for (const QString &name : names) {
        query.ClearStatement();
        query.SQL << "INSERT INTO users (U_id, U_name) VALUES (:id, :name)";
        query.SetParam("id", id++);
        query.SetParam("name", name);
        query.ExecSQL();
    }
    database.Commit(true);
}

// Rows are read in id order, so the result matches the list order given to insertNames.
QStringList names(TACRDatabase &database)
{
    TACRQuery query(&database);
    query.SQL << "SELECT U_name FROM users ORDER BY U_id";
    query.Open();
    QStringList out;
    for (query.First(); !query.Eof(); query.Next())
        out << query.FieldAsString(0);
    return out;
}

// Each call uses its own connection object, so every read opens the file anew, which is what the
// page cache tests measure.
QStringList namesIn(const QString &path, const QString &password)
{
    TACRDatabase database;
    connect(database, path, password);
    return names(database);
}

// Toggles the lowest bit of one byte in place; if opening, seeking, reading or writing fails, an
// ASSERT ends the helper early and the test fails.
void flipByte(const QString &path, qint64 offset)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    char byte = 0;
    ASSERT_EQ(file.read(&byte, 1), 1);
    byte = char(byte ^ 0x01);
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(&byte, 1), 1);
}

// A connection through the same file layer but with the library's own
// SQLCipher cipher and the password itself, as any SQLCipher 4 reader would.
struct LibraryConnection
{
    // Opens the file through the same ACS2 VFS but selects the sqlcipher cipher with its legacy 4
    // settings and keys with the raw password. rc keeps the open or key result; the two config
    // calls are not checked.
    LibraryConnection(const QString &path, const QByteArray &password, bool create)
    {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, acs2VfsName());
        if (rc != SQLITE_OK)
            return;
        sqlite3mc_config(db, "cipher", sqlite3mc_cipher_index("sqlcipher"));
        sqlite3mc_config_cipher(db, "sqlcipher", "legacy", 4);
        rc = sqlite3_key_v2(db, "main", password.constData(), int(password.size()));
    }
    ~LibraryConnection() { sqlite3_close_v2(db); }

    int exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // Errors come back as an "<error: …>" item instead of throwing, so a failed comparison prints
    // the SQLite message.
    QStringList names()
    {
        QStringList out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT U_name FROM users ORDER BY U_id", -1, &stmt, nullptr) != SQLITE_OK)
            return {QStringLiteral("<error: %1>").arg(sqlite3_errmsg(db))};
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        if (step != SQLITE_DONE)
            out << QStringLiteral("<error: %1>").arg(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return out;
    }

    sqlite3 *db = nullptr;
    // Stays SQLITE_ERROR unless the open and then the key step report success.
    int rc = SQLITE_ERROR;
};

} // namespace

TEST(PageCache, AnUnchangedFileIsReadFromMemoryOnTheNextOpen)
{
    TestDatabase db;
    const QString password = db.config().databasePassword;
    {
        TACRDatabase database;
        connect(database, db.path(), password);
        insertNames(database, {"Анна", "Борис"});
    }
    EXPECT_EQ(namesIn(db.path(), password), (QStringList{"Анна", "Борис"}));

    const Stats before = stats();
    // The previous namesIn has just read the same unchanged file, so this read should be served
    // from memory: at least two hits and not one new miss.
    EXPECT_EQ(namesIn(db.path(), password), (QStringList{"Анна", "Борис"}));
    const Stats after = stats();
    EXPECT_GE(after.hits - before.hits, 2u) << "the schema and table pages were authenticated again";
    EXPECT_EQ(after.misses, before.misses);
}

// One changed bit anywhere in a page (its data, its IV, its HMAC) must reach
// the library's check, even right after the intact page was remembered.
TEST(PageCache, AChangedByteOnDiskIsNeverAnsweredFromMemory)
{
    const struct
    {
        const char *where;
        int page;
        int offset;
    } cases[] = {
        {"table page, data", 2, 100},
        {"table page, IV", 2, kPageSize - 80},
        {"table page, HMAC", 2, kPageSize - 1},
        {"first page, schema", 1, 200},
        {"first page, HMAC", 1, kPageSize - 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        TestDatabase db;
        const QString password = db.config().databasePassword;
        {
            TACRDatabase database;
            connect(database, db.path(), password);
            insertNames(database, {"Вера"});
        }
        // Reading the intact file first makes the cipher remember its pages before the byte is
        // flipped. For page 2 at offset 100, the flipped byte lies at kHeaderSize + 4196.
        ASSERT_EQ(namesIn(db.path(), password), QStringList{"Вера"});
        flipByte(db.path(), kHeaderSize + qint64(c.page - 1) * kPageSize + c.offset);
        EXPECT_THROW(namesIn(db.path(), password), EngineError);
    }
}

TEST(PageCache, RememberedPagesNeverOpenTheFileWithAnotherPassword)
{
    TestDatabase db;
    const QString password = db.config().databasePassword;
    // Opening the new, empty file first leaves its pages remembered; a wrong password must still
    // throw and must not write to the file.
    ASSERT_TRUE(namesIn(db.path(), password).isEmpty());
    const QByteArray before = db.fileBytes();
    EXPECT_THROW(namesIn(db.path(), password + "x"), EngineError);
    EXPECT_EQ(db.fileBytes(), before);
}

// Two files with different keys share page numbers, and so the cache's slots.
TEST(PageCache, FilesWithDifferentKeysReadTheirOwnPagesInTurn)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.adb");
    const QString second = dir.filePath("second.adb");
    for (const auto &[path, password, name] :
         {std::tuple{first, QStringLiteral("one"), QStringLiteral("Галина")},
          std::tuple{second, QStringLiteral("two"), QStringLiteral("Дмитрий")}}) {
        TACRDatabase database;
        database.DatabaseFileName = path;
        database.CryptoParams.Password = password;
        database.CreateDatabase();
        database.ExecuteDirect("CREATE TABLE users (U_id INTEGER PRIMARY KEY, U_name TEXT)");
        insertNames(database, {name});
    }
    // The reads alternate so each file's pages follow the other file's pages with the same
    // numbers, under a different key.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(namesIn(first, "one"), QStringList{"Галина"});
        EXPECT_EQ(namesIn(second, "two"), QStringList{"Дмитрий"});
    }
}

// The pages, journal pages included, are those of the library's SQLCipher 4
// cipher: each side reads what the other wrote, with nothing remembered.
TEST(PageCache, TheFileFormatIsTheLibrarysOwnBothWays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.adb");
    const QByteArray password = "shared secret";
    {
        LibraryConnection library(path, password, true);
        ASSERT_EQ(library.rc, SQLITE_OK);
        ASSERT_EQ(library.exec("CREATE TABLE users (U_id INTEGER PRIMARY KEY, U_name TEXT);"
                               "INSERT INTO users VALUES (1, 'Елена');"),
                  SQLITE_OK)
            << sqlite3_errmsg(library.db);
    }
    // The cache is cleared so these reads decrypt pages the library wrote, with nothing answered
    // from memory.
    velorix_cached_cipher_clear();
    {
        TACRDatabase database;
        connect(database, path, password);
        EXPECT_EQ(names(database), QStringList{"Елена"});
        // Changes whose journal pages come from memory rather than a new
        // encryption; each keeps the row's length, so only bytes deep in the
        // page change.
        for (const char *name : {"Елена-1", "Елена-2", "Елена-3"}) {
            TACRQuery query(&database);
            database.StartTransaction();
            query.SQL << "UPDATE users SET U_name = :name";
            query.SetParam("name", QString::fromUtf8(name));
            query.ExecSQL();
            database.Commit(true);
        }
    }
    // The cache is cleared again so the library connection reads what TACRDatabase wrote, and the
    // last of the three updates must show.
    velorix_cached_cipher_clear();
    LibraryConnection library(path, password, false);
    ASSERT_EQ(library.rc, SQLITE_OK);
    EXPECT_EQ(library.names(), QStringList{"Елена-3"});
}

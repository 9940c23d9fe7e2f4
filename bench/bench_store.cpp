// The store's per-command cost against plain, unencrypted SQLite doing the same work.

#include "RatioReporter.h"

#include <Settings.h>
#include <StoreConfig.h>
#include <uDBInterface.h>
#include <uDBTransaction.h>
#include <uTables.h>

#include <sqlite3.h>
#include <velorix_sqlcipher.h>

#include <QTemporaryDir>

#include <stdexcept>

using namespace velorix;

namespace {

// A function-local static, so both databases share one folder made on first use under the current
// directory; the XXXXXX is replaced by random characters, and QTemporaryDir removes the folder
// with its files when statics are destroyed at exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-store-XXXXXX"));
    return dir;
}

// Only plainStore uses this schema. The index covers exactly the four columns that the prepared
// update in Commits filters on.
const char *kSchema =
    "CREATE TABLE users (U_id INTEGER PRIMARY KEY, U_name TEXT, U_Father_Name TEXT, U_SurName TEXT,"
    " U_Birth_date TEXT, U_sex TEXT, U_login TEXT, U_password TEXT, U_class_numb INTEGER,"
    " U_class_literal TEXT, U_last_enter_date TEXT, U_is_passwd_remem BOOLEAN, U_last_test_id INTEGER,"
    " U_Privileges INTEGER);"
    "CREATE TABLE results (U_id INTEGER, R_Glava INTEGER, R_Razv INTEGER, R_Test_Num INTEGER,"
    " R_Last_Res INTEGER, R_Best_Res INTEGER, R_Avg_Res INTEGER, R_Num_Pop INTEGER, R_Dop_Inf TEXT);"
    "CREATE INDEX results_by_test ON results (U_id, R_Glava, R_Razv, R_Test_Num);";

// Thirty pupils, each with one result row: a class's worth of data.
const StoreConfig &encryptedStore()
{
    // Built once, on the first call. main makes that call before any benchmark runs, so creating
    // the store and making the sixty writes are never timed. Each write opens its own
    // TDBTransaction, and its reply is ignored.
    static const StoreConfig config = [] {
        StoreConfig c = StoreConfig::forFile(folder().filePath("store.adb"), MemorySettings());
        CreateUserDatabase(c);
        for (int i = 1; i <= 30; ++i) {
            TDBTransaction t(c);
            QString reply;
            // With i = 17 this gives the names and password that BM_Command_ValidateUser logs in
            // with.
            t.AddUser(QStringLiteral("Имя%1;;Фамилия%1;;;пароль%1;б;;;8;0").arg(i), reply);
            t.AddTestResult(QStringLiteral("1;1;1;70;%1;x").arg(i), reply);
        }
        return c;
    }();
    return config;
}

// SQLITE_DONE and SQLITE_ROW are accepted alongside SQLITE_OK so that one helper can wrap open,
// exec and step. Any other code throws with the connection's last message, which ends the run.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

const std::string &plainStore()
{
    // Built once, like encryptedStore. It names the "unix" VFS explicitly and has no key. The
    // password column holds the fixed string that BM_PlainSqlite_OpenSelectClose binds as ?3.
    static const std::string path = [] {
        const std::string p = folder().filePath("plain.db").toStdString();
        sqlite3 *db = nullptr;
        check(sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"), db);
        check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), db);
        for (int i = 1; i <= 30; ++i) {
            // Each pass inserts pupil i's user row and one result row in a single exec. With no
            // BEGIN, each statement commits on its own.
            const std::string sql = "INSERT INTO users VALUES (" + std::to_string(i) + ", 'Имя" + std::to_string(i)
                                    + "', '', 'Фамилия" + std::to_string(i) + "', '', '', '', '"
                                    + "A0B1C2D3E4F5', 8, 'б', '12.12.2026', 0, 0, 0);"
                                    + "INSERT INTO results VALUES (" + std::to_string(i) + ",1,1,1,70,70,70,1,'x');";
            check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
        }
        // The setup connection is closed here; every benchmark opens its own.
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// Pages the cipher library itself encrypted or decrypted, per iteration: the
// work the remembered pages did not spare.
struct LibraryPages
{
    // Snapshots the library's cumulative counters here and reports the growth from the destructor,
    // divided by the iteration count. Because it is constructed after the fixtures exist, their
    // setup work is left out. Misses become library_pages, and hits become remembered_pages.
    explicit LibraryPages(benchmark::State &state) : m_state(state) { velorix_cached_cipher_stats(&m_hits, &m_misses); }
    ~LibraryPages()
    {
        unsigned long long hits = 0;
        unsigned long long misses = 0;
        velorix_cached_cipher_stats(&hits, &misses);
        m_state.counters["library_pages"] =
            benchmark::Counter(double(misses - m_misses), benchmark::Counter::kAvgIterations);
        m_state.counters["remembered_pages"] =
            benchmark::Counter(double(hits - m_hits), benchmark::Counter::kAvgIterations);
    }
    benchmark::State &m_state;
    unsigned long long m_hits = 0;
    unsigned long long m_misses = 0;
};

void BM_Command_ValidateUser(benchmark::State &state)
{
    const StoreConfig &config = encryptedStore();
    LibraryPages pages(state);
    // Each iteration builds a new TDBTransaction, so opening the store is part of every timed
    // command, as it is in the plain open-select-close.
    for (auto _ : state) {
        TDBTransaction transaction(config);
        QString reply;
        transaction.ValidateUser(QStringLiteral("Фамилия17;Имя17;б;пароль17"), reply);
        // A reply that starts with "nil", or that equals "false", counts as a failed login.
        if (reply.startsWith(QLatin1String("nil")) || reply == QLatin1String("false"))
            state.SkipWithError("the login failed");
        benchmark::DoNotOptimize(reply);
    }
}

void BM_PlainSqlite_OpenSelectClose(benchmark::State &state)
{
    const std::string &path = plainStore();
    // The connection and the statement are both made and thrown away on every iteration, to match
    // the store's per-command open.
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "unix"), db);
        sqlite3_stmt *stmt = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "SELECT * FROM `users` WHERE U_SurName = ?1 AND U_name = ?2 AND U_password = ?3",
                                 -1, &stmt, nullptr), db);
        // SQLITE_STATIC is enough here because the bound text is a string literal that outlives
        // the statement.
        sqlite3_bind_text(stmt, 1, "Фамилия17", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "Имя17", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, "A0B1C2D3E4F5", -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        // Exactly one row must match; zero rows and more than one row both mark the run as failed.
        if (rows != 1)
            state.SkipWithError("the select found nothing");
    }
}

// The two committed writes, side by side. The disk's fsync time drifts by
// more than the difference being measured, so each commit benchmark runs the
// other's commit between its own, untimed: both are timed on the same disk.
class Commits
{
public:
    // Holds the store connection and a plain connection with its prepared update for the whole
    // benchmark, so neither open is timed.
    Commits() : m_store(encryptedStore())
    {
        check(sqlite3_open_v2(plainStore().c_str(), &m_plain, SQLITE_OPEN_READWRITE, "unix"), m_plain);
        // The same durability and locking as the store's connection.
        check(sqlite3_exec(m_plain, "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;"
                                    " PRAGMA locking_mode=EXCLUSIVE",
                           nullptr, nullptr, nullptr), m_plain);
        // Targets the row plainStore inserted for pupil 17, test 1;1;1. R_Num_Pop grows by one on
        // every commit.
        check(sqlite3_prepare_v2(m_plain,
                                 "UPDATE `results` SET R_Num_Pop = R_Num_Pop + 1, R_Last_Res = ?1 WHERE U_id = 17"
                                 " AND R_Glava = 1 AND R_Razv = 1 AND R_Test_Num = 1",
                                 -1, &m_update, nullptr), m_plain);
    }
    ~Commits()
    {
        // The statement is finalized first: sqlite3_close refuses to close a connection that still
        // has unfinalized statements.
        sqlite3_finalize(m_update);
        sqlite3_close(m_plain);
    }

    // An empty reply counts as success. m_score is shared with plainCommit, and both pre-increment
    // it. Interleaved calls therefore write 1, 2, 3 and so on, wrapping to 0 at 100.
    bool storeCommit()
    {
        QString reply;
        // Uses the same pupil and test numbers as the plain update's WHERE, so both sides rewrite
        // one existing row.
        m_store.AddTestResult(1, 1, 1, ++m_score % 100, QStringLiteral("17"), QStringLiteral("x"), reply);
        return reply.isEmpty();
    }

    void plainCommit()
    {
        check(sqlite3_exec(m_plain, "BEGIN", nullptr, nullptr, nullptr), m_plain);
        sqlite3_bind_int(m_update, 1, ++m_score % 100);
        check(sqlite3_step(m_update), m_plain);
        // The reset readies the statement for the next call; the ?1 binding is replaced then
        // anyway.
        sqlite3_reset(m_update);
        check(sqlite3_exec(m_plain, "COMMIT", nullptr, nullptr, nullptr), m_plain);
    }

private:
    TDBInt m_store;
    sqlite3 *m_plain = nullptr;
    sqlite3_stmt *m_update = nullptr;
    int m_score = 0;
};

void BM_AddTestResult_Committed(benchmark::State &state)
{
    Commits commits;
    LibraryPages pages(state);
    for (auto _ : state) {
        // The plain commit runs untimed between the timed store commits, so both kinds of commit
        // land on the same disk at the same moments.
        state.PauseTiming();
        commits.plainCommit();
        state.ResumeTiming();
        if (!commits.storeCommit())
            state.SkipWithError("the result was not stored");
    }
}

// The mirror of BM_AddTestResult_Committed: here the store commit is the untimed one.
void BM_PlainSqlite_CommittedUpdate(benchmark::State &state)
{
    Commits commits;
    for (auto _ : state) {
        state.PauseTiming();
        if (!commits.storeCommit())
            state.SkipWithError("the result was not stored");
        state.ResumeTiming();
        commits.plainCommit();
    }
}

} // namespace

BENCHMARK(BM_Command_ValidateUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSqlite_OpenSelectClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddTestResult_Committed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSqlite_CommittedUpdate)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Build both databases before any timing starts.
    encryptedStore();
    plainStore();
    // Each entry pairs a measured benchmark with its plain counterpart and a ratio goal. The login
    // may cost up to 2.0 times plain SQLite's open-select-close, and the committed result up to
    // 1.1 times the plain committed update.
    return velorix::bench::runWithRatios(argc, argv, {
        {"BM_Command_ValidateUser", "BM_PlainSqlite_OpenSelectClose", 2.0, true},
        {"BM_AddTestResult_Committed", "BM_PlainSqlite_CommittedUpdate", 1.1, true},
    });
}

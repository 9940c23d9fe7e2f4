/*
 * Opens, creates and closes one encrypted SQLite connection on the cipher library's file layer,
 * keyed from a password and the file's salt, and runs statements and transactions on it. open()
 * works in a fixed order: open the file, read or make the salt, derive the key, set the cipher,
 * key the connection, install the lock wait, then prove the key by reading; any failure closes
 * what was opened. Prepared statements sit in a small least-recently-used cache, which close()
 * finalizes before the connection is closed. Transactions begin, commit and roll back through
 * cached one-line statements.
 */
#include "TACRDatabase.h"

#include "Acs2File.h"
#include "CipherSetup.h"
#include "EngineError.h"
#include "KeyCache.h"

#include <sqlite3.h>

#include <velorix_sqlcipher.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velorix::db {

namespace {

// The engine, configured once per process: the file layer, and the cipher
// that spares a fresh connection the authentication of pages it saw before.
struct Engine
{
    const char *vfs = nullptr;
    int cipher = -1;
};

const Engine &engine()
{
    // Initialized on the first call; if registration throws, the static stays uninitialized and
    // the next call tries again.
    static const Engine instance = [] {
#ifdef __GLIBC__
        // Every command opens and closes a connection, and the cipher's codec
        // alone takes 64 KiB; without this the allocator hands that memory
        // back to the kernel after each command and faults it in again.
        mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
        Engine e;
        e.vfs = acs2VfsName();
        const char *name = velorix_cached_cipher_register();
        e.cipher = name ? sqlite3mc_cipher_index(name) : -1;
        // No name, or an index of 0 or below, counts as a failed registration.
        if (e.cipher <= 0)
            throw EngineError(QStringLiteral("The database cipher cannot be registered."));
        return e;
    }();
    return instance;
}

int busyHandler(void *context, int attempts)
{
    const auto *lock = static_cast<const TACRDatabase::TLockParams *>(context);
    // attempts counts from 0, so the handler allows RetryCount waits of Delay ms each; with 3 and
    // 100, a lock held longer than about 300 ms ends in SQLITE_BUSY.
    if (attempts >= lock->RetryCount)
        return 0;
    QThread::msleep(ulong(lock->Delay));
    return 1;
}

} // namespace

TACRDatabase::TACRDatabase() = default;

TACRDatabase::~TACRDatabase()
{
    close();
}

void TACRDatabase::SetConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (connected)
        open(false);
    else
        close();
}

void TACRDatabase::CreateDatabase()
{
    if (Connected())
        throw EngineError(QStringLiteral("The database is connected already."));
    open(true);
}

void TACRDatabase::check(int rc, const QString &what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // With a connection, its last message is more specific; without one, only the code's generic
    // text exists.
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                : QString::fromUtf8(sqlite3_errstr(rc));
    throw EngineError(QStringLiteral("%1: %2").arg(what, detail), rc);
}

void TACRDatabase::open(bool create)
{
    const QString path = DatabaseFileName;
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No database file name is set."));
    const QByteArray nativePath = QFile::encodeName(path);
    if (create && QFileInfo::exists(path))
        throw EngineError(QStringLiteral("The file %1 exists already.").arg(path));

    const Engine &sql = engine();
    // NOMUTEX leaves the connection unguarded by the library, so one thread must use it at a time.
    // EXRESCODE makes open return extended codes, hence the mask to the primary code below.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)
                      | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    // The handle may be set even when opening fails, so the catch below closes it.
    const int rc = sqlite3_open_v2(nativePath.constData(), &m_db, flags, sql.vfs);
    try {
        if (rc != SQLITE_OK) {
            const int primary = rc & 0xff;
            if (primary == SQLITE_NOTADB)
                throw EngineError(QStringLiteral("The file %1 is not a database.").arg(path), rc);
            if (primary == SQLITE_CANTOPEN && !QFileInfo::exists(path))
                throw EngineError(QStringLiteral("The database file %1 does not exist.").arg(path), SQLITE_CANTOPEN);
            check(rc, QStringLiteral("Cannot open %1").arg(path));
        }
        // Others get no access, whatever the umask; the journals take the
        // file's mode, and the group stays as the folder gave it.
        if (create && ::chmod(nativePath.constData(), kDatabaseFileMode) != 0)
            throw EngineError(QStringLiteral("Cannot restrict the access to %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));

        // The key is always handed over derived, so the costly derivation runs
        // once per password and salt in the process, a new file included.
        QByteArray salt(kSaltSize, '\0');
        QByteArray key;
        // A new file gets a random salt, appended in hex after the derived key. An existing file's
        // salt is fetched with the file control kFileControlSalt, and any failure there is
        // reported as not a database.
        if (create) {
            QRandomGenerator::system()->generate(salt.begin(), salt.end());
            key = "raw:" + derivedKey(CryptoParams.Password, salt).toHex() + salt.toHex();
        } else {
            if (sqlite3_file_control(m_db, "main", kFileControlSalt, salt.data()) != SQLITE_OK)
                throw EngineError(QStringLiteral("The file %1 is not a database.").arg(path), SQLITE_NOTADB);
            key = "raw:" + derivedKey(CryptoParams.Password, salt).toHex();
        }
        configureCipher(m_db, sql.cipher, fileCipherParameters());
        check(sqlite3_key_v2(m_db, "main", key.constData(), int(key.size())),
              QStringLiteral("Cannot key %1").arg(path));
        check(sqlite3_busy_handler(m_db, busyHandler, &LockParams),
              QStringLiteral("Cannot set the lock wait of %1").arg(path));
        // The lock is taken at open only for an existing writable file; a new or read-only one
        // just gets exclusive locking mode, which SQLite applies at its next lock.
        const bool takeLock = Exclusive && !create && !sqlite3_db_readonly(m_db, "main");
        if (Exclusive && !takeLock)
            ExecuteDirect(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));

        if (create) {
            // Writes the first page, and with it the salt.
            ExecuteDirect(QStringLiteral("PRAGMA application_id=1094931250"));
        } else {
            // Prove the password now, not at the first later statement: taking
            // the file's lock reads and authenticates the first page.
            int vrc = SQLITE_OK;
            // In exclusive locking mode, the lock taken by BEGIN EXCLUSIVE stays after COMMIT, so
            // the file is held from here on.
            if (takeLock) {
                vrc = sqlite3_exec(m_db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT",
                                   nullptr, nullptr, nullptr);
            } else {
                sqlite3_stmt *stmt = nullptr;
                vrc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
                if (vrc == SQLITE_OK)
                    vrc = sqlite3_step(stmt);
                sqlite3_finalize(stmt);
            }
            // An extended code whose primary part is SQLITE_NOTADB is reported as a wrong
            // password; other failures go through check().
            if ((vrc & 0xff) == SQLITE_NOTADB)
                throw EngineError(
                    QStringLiteral("The file %1 cannot be opened with this password.").arg(path), vrc);
            check(vrc, QStringLiteral("Cannot read %1").arg(path));
        }
    } catch (...) {
        // Closing finalizes and releases the half-built connection, so m_db is null again before
        // the error goes on.
        close();
        throw;
    }
}

void TACRDatabase::close()
{
    // Statements are finalized first so that sqlite3_close_v2 can release the connection at once
    // instead of deferring; called again with nothing open, it does nothing.
    for (const CachedStatement &cached : m_statements)
        sqlite3_finalize(cached.stmt);
    m_statements.clear();
    if (!m_db)
        return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void TACRDatabase::ExecuteDirect(const QString &sql)
{
    if (!m_db)
        throw EngineError(QStringLiteral("The database is not connected."));
    check(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), sql);
}

sqlite3_stmt *TACRDatabase::preparedStatement(const QByteArray &sql)
{
    if (!m_db)
        throw EngineError(QStringLiteral("The database is not connected."));
    // A hit moves the entry to the back, so the front always holds the least recently used.
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it) {
        if (it->sql == sql) {
            const CachedStatement found = *it;
            m_statements.erase(it);
            m_statements.push_back(found);
            return found.stmt;
        }
    }

    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    check(sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail),
          QStringLiteral("The statement is not valid"));
    // Text of only blanks or comments compiles to no statement.
    if (!stmt)
        throw EngineError(QStringLiteral("The statement is empty."));
    // A second statement after the first would silently not run; refuse it instead.
    for (const char *p = tail; p && *p; ++p) {
        // Only blanks and semicolons may follow the first statement: SELECT 1; passes, but SELECT
        // 1; SELECT 2 is refused and the prepared statement finalized.
        if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';') {
            sqlite3_finalize(stmt);
            throw EngineError(QStringLiteral("Only one statement may be run at a time."));
        }
    }
    constexpr std::size_t kKept = 16;
    // At sixteen entries, the least recently used one is finalized and dropped, so a pointer
    // returned earlier can be finalized by a later call.
    if (m_statements.size() >= kKept) {
        sqlite3_finalize(m_statements.front().stmt);
        m_statements.erase(m_statements.begin());
    }
    m_statements.push_back({sql, stmt});
    return stmt;
}

bool TACRDatabase::InTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

void TACRDatabase::step(const char *sql)
{
    sqlite3_stmt *stmt = preparedStatement(QByteArray(sql));
    const int rc = sqlite3_step(stmt);
    // Reset straight away, so the cached statement keeps no running state between uses.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        check(rc, QString::fromLatin1(sql));
}

void TACRDatabase::StartTransaction()
{
    if (InTransaction())
        throw EngineError(QStringLiteral("A transaction is active already."));
    // IMMEDIATE takes the write lock at once, so a busy file shows up here, after the busy
    // handler's waits, rather than at the first write.
    step("BEGIN IMMEDIATE");
}

void TACRDatabase::Commit(bool)
{
    if (!InTransaction())
        throw EngineError(QStringLiteral("No transaction is active."));
    step("COMMIT");
}

void TACRDatabase::Rollback()
{
    if (!InTransaction())
        throw EngineError(QStringLiteral("No transaction is active."));
    step("ROLLBACK");
}

} // namespace velorix::db

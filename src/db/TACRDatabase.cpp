#include "TACRDatabase.h"

#include "Acs2File.h"
#include "EngineError.h"
#include "KeyCache.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace velorix::db {

namespace {

constexpr int kSaltSize = 16;

// The cipher keeps its salt in the first bytes of the first page, right after
// our header. Read with one system call: this runs for every command.
QByteArray readSalt(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray salt(kSaltSize, '\0');
    const ssize_t n = ::pread(fd, salt.data(), kSaltSize, kHeaderSize);
    ::close(fd);
    return n == kSaltSize ? salt : QByteArray();
}

int busyHandler(void *context, int attempts)
{
    const auto *lock = static_cast<const TACRDatabase::TLockParams *>(context);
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

    // The key is always handed over derived, so the costly derivation runs
    // once per password and salt in the process, a new file included.
    QByteArray key;
    if (create) {
        QByteArray salt(kSaltSize, '\0');
        QRandomGenerator::system()->generate(salt.begin(), salt.end());
        key = "raw:" + derivedKey(CryptoParams.Password, salt).toHex() + salt.toHex();
    } else {
        const QByteArray salt = readSalt(nativePath);
        if (salt.isEmpty()) {
            if (!QFileInfo::exists(path))
                throw EngineError(QStringLiteral("The database file %1 does not exist.").arg(path),
                                  SQLITE_CANTOPEN);
            throw EngineError(QStringLiteral("The file %1 is not a database.").arg(path),
                              SQLITE_NOTADB);
        }
        key = "raw:" + derivedKey(CryptoParams.Password, salt).toHex();
    }

    const char *vfs = acs2VfsName();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)
                      | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(nativePath.constData(), &m_db, flags, vfs);
    try {
        if (rc != SQLITE_OK) {
            const int primary = rc & 0xff;
            if (primary == SQLITE_NOTADB)
                throw EngineError(QStringLiteral("The file %1 is not a database.").arg(path), rc);
            check(rc, QStringLiteral("Cannot open %1").arg(path));
        }
        sqlite3mc_config(m_db, "cipher", sqlite3mc_cipher_index("sqlcipher"));
        sqlite3mc_config_cipher(m_db, "sqlcipher", "legacy", 4);
        sqlite3mc_config_cipher(m_db, "sqlcipher", "kdf_iter", kKdfIterations);
        check(sqlite3_key_v2(m_db, "main", key.constData(), int(key.size())),
              QStringLiteral("Cannot key %1").arg(path));
        sqlite3_busy_handler(m_db, busyHandler, &LockParams);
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
            if ((vrc & 0xff) == SQLITE_NOTADB)
                throw EngineError(
                    QStringLiteral("The file %1 cannot be opened with this password.").arg(path), vrc);
            check(vrc, QStringLiteral("Cannot read %1").arg(path));
        }
    } catch (...) {
        close();
        throw;
    }
}

void TACRDatabase::close()
{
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

bool TACRDatabase::InTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

void TACRDatabase::StartTransaction()
{
    if (InTransaction())
        throw EngineError(QStringLiteral("A transaction is active already."));
    ExecuteDirect(QStringLiteral("BEGIN IMMEDIATE"));
}

void TACRDatabase::Commit(bool)
{
    if (!InTransaction())
        throw EngineError(QStringLiteral("No transaction is active."));
    ExecuteDirect(QStringLiteral("COMMIT"));
}

void TACRDatabase::Rollback()
{
    if (!InTransaction())
        throw EngineError(QStringLiteral("No transaction is active."));
    ExecuteDirect(QStringLiteral("ROLLBACK"));
}

} // namespace velorix::db

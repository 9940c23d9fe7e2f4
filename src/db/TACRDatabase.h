#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velorix::db {

/// The mode of a database file the engine creates: owner and group read and
/// write, nothing for others.
constexpr unsigned kDatabaseFileMode = 0660;

/// One encrypted database file and its connection.
///
/// Setting Connected opens the file with CryptoParams.Password and proves the
/// password by reading; every failure raises EngineError and leaves no
/// connection open. The key is derived from a password once per process and
/// file salt; later connections use the derived key.
class TACRDatabase
{
public:
    struct TCryptoParams { QString Password; };
    struct TLockParams { int RetryCount = 10; int Delay = 500; };

    TACRDatabase();
    ~TACRDatabase();
    TACRDatabase(const TACRDatabase &) = delete;
    TACRDatabase &operator=(const TACRDatabase &) = delete;

    QString DatabaseFileName;
    TCryptoParams CryptoParams;
    TLockParams LockParams;
    /// When true the connection holds the file alone from Connected on.
    bool Exclusive = true;

    bool Connected() const { return m_db != nullptr; }
    void SetConnected(bool connected);

    /// Creates a new, empty database file and connects to it. Raises when the
    /// file exists already or cannot be created.
    void CreateDatabase();

    /// Raises when a transaction is active already.
    void StartTransaction();
    /// Ends the active transaction keeping its changes; raises when none is active.
    void Commit(bool retaining = true);
    /// Ends the active transaction undoing its changes; raises when none is active.
    void Rollback();
    bool InTransaction() const;

    /// Runs statements that take no parameters and return no rows. Raises on failure.
    void ExecuteDirect(const QString &sql);

    /// The open connection for the query and table components; null while disconnected.
    sqlite3 *handle() const { return m_db; }

    /// Raises EngineError with the connection's message when `rc` is a failure.
    void check(int rc, const QString &what) const;

    /// The prepared form of one statement, kept for the life of the connection
    /// so that repeated statements skip parsing. Raises when the text is not
    /// exactly one valid statement. The caller resets it after use.
    sqlite3_stmt *preparedStatement(const QByteArray &sql);

private:
    struct CachedStatement
    {
        QByteArray sql;
        sqlite3_stmt *stmt;
    };

    void open(bool create);
    void close();
    // Runs one statement without parameters or rows through the statement cache.
    void step(const char *sql);

    sqlite3 *m_db = nullptr;
    std::vector<CachedStatement> m_statements; // most recently used last
};

} // namespace velorix::db

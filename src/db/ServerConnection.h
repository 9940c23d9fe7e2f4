#pragma once

#include "EngineError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

typedef struct pg_conn PGconn;
class QDeadlineTimer;

namespace velorix::db {

/// A failure reported by the database server, with its SQLSTATE ("" when the
/// connection failed or the answer did not come in time).
class ServerError : public EngineError
{
public:
    ServerError(const QString &message, const QString &sqlState, bool connectionLost, bool timedOut = false)
        : EngineError(message), m_sqlState(sqlState), m_connectionLost(connectionLost), m_timedOut(timedOut) {}

    const QString &sqlState() const { return m_sqlState; }
    /// The connection is unusable; nothing sent on it since the last commit counts.
    bool connectionLost() const { return m_connectionLost; }
    /// Another transaction won a race (serialization failure, deadlock, unique
    /// key taken meanwhile): running the transaction again may succeed.
    bool raceLost() const;
    /// The server did not answer within the time bound.
    bool timedOut() const { return m_timedOut; }

private:
    QString m_sqlState;
    bool m_connectionLost;
    bool m_timedOut;
};

/// The rows of one statement as text: integers in decimal, booleans as
/// "True"/"False", no value as the empty text. Column names as the server
/// gives them (unquoted names in lower case).
struct ServerRows
{
    QStringList names;
    QList<QStringList> rows;
    /// Rows the statement changed, for statements that change rows.
    int changed = 0;
};

/// One connection to a PostgreSQL server. Every wait (connecting, each
/// statement) ends within the time bound; a connection that missed it is
/// dropped, so the server rolls back whatever was open on it.
class ServerConnection
{
public:
    /// Connects with the libpq connection string or URI `conninfo`. Raises
    /// ServerError when the server cannot be reached within `timeoutMs`.
    ServerConnection(const QString &conninfo, int timeoutMs);
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    /// Runs `sql`, whose ":name" placeholders take the values of `params` as
    /// bound parameters. Raises ServerError.
    ServerRows exec(const QString &sql, const std::vector<std::pair<QString, QVariant>> &params = {});

    bool usable() const;
    /// Came from take()'s kept connections rather than a new connect.
    bool wasKept() const { return m_kept; }
    const QString &conninfo() const { return m_conninfo; }

    /// A connection to `conninfo` from those given back earlier in this
    /// process, or a new one. Raises ServerError.
    static std::unique_ptr<ServerConnection> take(const QString &conninfo, int timeoutMs);
    /// Keeps a usable connection for the next take(); drops any other.
    static void giveBack(std::unique_ptr<ServerConnection> connection);
    /// Drops every kept connection.
    static void dropKept();

private:
    [[noreturn]] void fail(const QString &message, const QString &sqlState = QString(), bool timedOut = false);
    void waitFor(short events, const QDeadlineTimer &deadline);
    /// A message of libpq's, with any password of the connection hidden.
    QString text(const char *message) const;

    QString m_conninfo;
    QStringList m_secrets;
    int m_timeoutMs;
    PGconn *m_conn = nullptr;
    bool m_kept = false;
};

/// `conninfo` for messages and logs: the value of every option libpq reads
/// as a secret (the password, the client key's password), in the keyword
/// form or the URI form, quoted or %XX-encoded, replaced by "***". A text
/// libpq cannot read is shown by a fixed placeholder, since which part of it
/// would be the password cannot be told.
QString maskedConninfo(const QString &conninfo);

/// True when libpq reads `conninfo` (a connection string, a URI, or a bare
/// database name). Its own parse errors are never shown: they quote the text.
bool conninfoReadable(const QString &conninfo);

/// True when libpq would take a password from `conninfo`, or when it cannot
/// read it and a password may be where libpq's grammar puts one.
bool conninfoHoldsPassword(const QString &conninfo);

} // namespace velorix::db

#include "ServerConnection.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <cerrno>
#include <mutex>
#include <poll.h>

namespace velorix::db {

namespace {

constexpr Oid kBooleanType = 16;
// Enough for the commands of one host; more idle connections only hold
// server slots a lab's other hosts may need.
constexpr std::size_t kKeptConnections = 4;

std::mutex &keptMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::unique_ptr<ServerConnection>> &kept()
{
    static std::vector<std::unique_ptr<ServerConnection>> connections;
    return connections;
}

QString text(const char *message)
{
    return QString::fromUtf8(message).trimmed();
}

bool startsName(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// ":name" placeholders to "$n"; each distinct name gets one position.
QByteArray numbered(const QString &sql, const std::vector<std::pair<QString, QVariant>> &params,
                    std::vector<QVariant> &ordered)
{
    QStringList names;
    QString out;
    out.reserve(sql.size() + 8);
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const bool placeholder = c == QLatin1Char(':') && i + 1 < sql.size() && startsName(sql.at(i + 1))
                                 && (i == 0 || sql.at(i - 1) != QLatin1Char(':'));
        if (!placeholder) {
            out += c;
            continue;
        }
        int end = i + 1;
        while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_')))
            ++end;
        const QString name = sql.mid(i + 1, end - i - 1);
        int position = names.indexOf(name);
        if (position < 0) {
            const auto found = std::find_if(params.begin(), params.end(),
                                            [&](const auto &p) { return p.first == name; });
            if (found == params.end())
                throw EngineError(QStringLiteral("No value for the parameter :%1.").arg(name));
            names << name;
            ordered.push_back(found->second);
            position = int(names.size()) - 1;
        }
        out += QLatin1Char('$') + QString::number(position + 1);
        i = end - 1;
    }
    return out.toUtf8();
}

QByteArray valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    return value.toString().toUtf8();
}

} // namespace

bool ServerError::raceLost() const
{
    return m_sqlState == QLatin1String("40001") || m_sqlState == QLatin1String("40P01")
           || m_sqlState == QLatin1String("23505");
}

ServerConnection::ServerConnection(const QString &conninfo, int timeoutMs)
    : m_conninfo(conninfo), m_timeoutMs(timeoutMs > 0 ? timeoutMs : 3000)
{
    const qint64 deadline = QDeadlineTimer(m_timeoutMs).deadline();
    const QByteArray info = conninfo.toUtf8();
    const char *keys[] = {"dbname", "fallback_application_name", nullptr};
    const char *values[] = {info.constData(), "velorix", nullptr};
    m_conn = PQconnectStartParams(keys, values, 1);
    if (!m_conn)
        fail(QStringLiteral("No memory for a server connection."));
    if (PQstatus(m_conn) == CONNECTION_BAD)
        fail(text(PQerrorMessage(m_conn)));
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED)
            fail(text(PQerrorMessage(m_conn)));
        waitFor(status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline);
        status = PQconnectPoll(m_conn);
    }
    // Notices ("drop cascades to ...") are the server's chatter, not the host's.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    if (PQsetnonblocking(m_conn, 1) != 0)
        fail(text(PQerrorMessage(m_conn)));
    // The server ends a statement the host has given up on, so its locks go too.
    exec(QStringLiteral("SET statement_timeout = %1").arg(m_timeoutMs));
}

ServerConnection::~ServerConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

bool ServerConnection::usable() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void ServerConnection::fail(const QString &message, const QString &sqlState, bool timedOut)
{
    const bool lost = !m_conn || PQstatus(m_conn) != CONNECTION_OK || sqlState.isEmpty();
    if (lost && m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    throw ServerError(message, sqlState, lost, timedOut);
}

void ServerConnection::waitFor(short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = QDeadlineTimer(deadline).remainingTime();
        if (left <= 0)
            fail(QStringLiteral("The database server did not answer within %1 ms.").arg(m_timeoutMs),
                 QString(), true);
        pollfd fd{PQsocket(m_conn), events, 0};
        if (fd.fd < 0)
            fail(QStringLiteral("The connection to the database server is closed."));
        const int ready = poll(&fd, 1, int(left));
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            fail(QStringLiteral("Waiting for the database server failed."));
    }
}

ServerRows ServerConnection::exec(const QString &sql, const std::vector<std::pair<QString, QVariant>> &params)
{
    if (!usable())
        fail(QStringLiteral("The connection to the database server is closed."));
    const qint64 deadline = QDeadlineTimer(m_timeoutMs).deadline();
    std::vector<QVariant> ordered;
    const QByteArray statement = numbered(sql, params, ordered);
    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
    texts.reserve(ordered.size());
    for (const QVariant &value : ordered) {
        texts.push_back(valueText(value));
        pointers.push_back(value.isNull() ? nullptr : texts.back().constData());
    }
    if (!PQsendQueryParams(m_conn, statement.constData(), int(pointers.size()), nullptr,
                           pointers.data(), nullptr, nullptr, 0))
        fail(text(PQerrorMessage(m_conn)));
    for (int flushed; (flushed = PQflush(m_conn)) != 0;) {
        if (flushed < 0)
            fail(text(PQerrorMessage(m_conn)));
        waitFor(POLLIN | POLLOUT, deadline);
        if (!PQconsumeInput(m_conn))
            fail(text(PQerrorMessage(m_conn)));
    }

    ServerRows rows;
    QString error;
    QString sqlState;
    for (;;) {
        while (PQisBusy(m_conn)) {
            waitFor(POLLIN, deadline);
            if (!PQconsumeInput(m_conn))
                fail(text(PQerrorMessage(m_conn)));
        }
        PGresult *result = PQgetResult(m_conn);
        if (!result)
            break;
        switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK: {
            const int columns = PQnfields(result);
            std::vector<bool> boolean(columns);
            rows.names.clear();
            for (int c = 0; c < columns; ++c) {
                rows.names << QString::fromUtf8(PQfname(result, c));
                boolean[c] = PQftype(result, c) == kBooleanType;
            }
            const int count = PQntuples(result);
            rows.rows.reserve(count);
            for (int r = 0; r < count; ++r) {
                QStringList row;
                row.reserve(columns);
                for (int c = 0; c < columns; ++c) {
                    if (PQgetisnull(result, r, c))
                        row << QString();
                    else if (boolean[c])
                        row << (PQgetvalue(result, r, c)[0] == 't' ? QStringLiteral("True") : QStringLiteral("False"));
                    else
                        row << QString::fromUtf8(PQgetvalue(result, r, c));
                }
                rows.rows << row;
            }
            break;
        }
        case PGRES_COMMAND_OK:
            rows.changed = QByteArray(PQcmdTuples(result)).toInt();
            break;
        default:
            if (error.isEmpty()) {
                error = text(PQresultErrorMessage(result));
                sqlState = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            }
        }
        PQclear(result);
    }
    if (!error.isEmpty())
        fail(error, sqlState.isEmpty() ? QStringLiteral("XX000") : sqlState);
    if (PQstatus(m_conn) != CONNECTION_OK)
        fail(text(PQerrorMessage(m_conn)));
    return rows;
}

std::unique_ptr<ServerConnection> ServerConnection::take(const QString &conninfo, int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> lock(keptMutex());
        auto &list = kept();
        for (auto it = list.end(); it != list.begin();) {
            --it;
            if ((*it)->m_conninfo == conninfo && (*it)->m_timeoutMs == timeoutMs) {
                std::unique_ptr<ServerConnection> connection = std::move(*it);
                list.erase(it);
                if (connection->usable()) {
                    connection->m_kept = true;
                    return connection;
                }
            }
        }
    }
    return std::make_unique<ServerConnection>(conninfo, timeoutMs);
}

void ServerConnection::giveBack(std::unique_ptr<ServerConnection> connection)
{
    if (!connection || !connection->usable() || PQtransactionStatus(connection->m_conn) != PQTRANS_IDLE)
        return;
    const std::lock_guard<std::mutex> lock(keptMutex());
    auto &list = kept();
    if (list.size() >= kKeptConnections)
        list.erase(list.begin());
    list.push_back(std::move(connection));
}

void ServerConnection::dropKept()
{
    const std::lock_guard<std::mutex> lock(keptMutex());
    kept().clear();
}

QString maskedConninfo(const QString &conninfo)
{
    QString masked = conninfo;
    static const QRegularExpression uriPassword(QStringLiteral("(://[^:/@?]*:)[^@/?]*@"));
    static const QRegularExpression keyPassword(
        QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|[^&\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    masked.replace(uriPassword, QStringLiteral("\\1***@"));
    masked.replace(keyPassword, QStringLiteral("\\1***"));
    return masked;
}

} // namespace velorix::db

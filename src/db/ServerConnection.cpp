/*
 * Runs SQL on a PostgreSQL server through libpq in nonblocking mode, bounding every wait by a
 * per-connection deadline, and keeps a small process-wide pool of idle connections. A connection
 * string is parsed by libpq to find its secret options; their values are scrubbed from every libpq
 * message reported here. maskedConninfo rebuilds the string with those values starred and accepts
 * the result only when libpq re-reads it as expected. exec() rewrites :name placeholders to
 * numbered parameters, sends the statement and gathers all results as text rows, while take() and
 * giveBack() move connections in and out of the pool under one mutex.
 */
#include "ServerConnection.h"

#include <QDeadlineTimer>
#include <QSet>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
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

const QString kUnreadable = QStringLiteral("(a connection string libpq cannot read)");

// libpq's own parse errors quote the text around the fault, which may be the
// password, so they are never shown; this says what to look for instead.
QString unreadableMessage()
{
    return QStringLiteral("The connection string cannot be read. libpq takes a URI (postgresql://...,"
                          " where \"%\" only starts a %XX escape) or keyword=value pairs (a value"
                          " holding blanks in single quotes).");
}

struct ConninfoOptions
{
    bool parsed = false;
    std::vector<std::pair<QByteArray, QByteArray>> values; // set options only
};

// A parse failure yields parsed false and no values; libpq's error text is freed unread, since it
// may quote the password. Only options that have a value are kept, as keyword and value bytes.
ConninfoOptions parseConninfo(const QByteArray &info)
{
    ConninfoOptions result;
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(info.constData(), &error);
    PQfreemem(error);
    if (!options)
        return result;
    result.parsed = true;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val)
            result.values.emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
    return result;
}

// The options libpq shows as "*" (hidden): the server password and the
// client key's password.
const QSet<QByteArray> &secretKeywords()
{
    // Parsing the empty string returns libpq's full option table, and options whose display flag
    // holds a star are the secret ones. If none are found that way, password and sslpassword are
    // used.
    static const QSet<QByteArray> keywords = [] {
        QSet<QByteArray> found;
        char *error = nullptr;
        PQconninfoOption *options = PQconninfoParse("", &error);
        PQfreemem(error);
        for (PQconninfoOption *o = options; o && o->keyword; ++o)
            if (o->dispchar && std::strchr(o->dispchar, '*'))
                found.insert(o->keyword);
        PQconninfoFree(options);
        if (found.isEmpty())
            found = {"password", "sslpassword"};
        return found;
    }();
    return keywords;
}

bool isUri(const QByteArray &info)
{
    return info.startsWith("postgresql://") || info.startsWith("postgres://");
}

// Neither URI nor keyword=value: libpq takes the whole text for a database name.
bool isPlainName(const QByteArray &info)
{
    return !isUri(info) && !info.contains('=');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray percentDecoded(const QByteArray &text)
{
    return QByteArray::fromPercentEncoding(text);
}

struct Span
{
    qsizetype start;
    qsizetype length;
};

// Where libpq's grammar puts the values of secret options, in the text as
// written (before unquoting or %XX decoding). False when the text does not
// follow the grammar far enough to tell.
bool secretSpans(const QByteArray &s, std::vector<Span> &spans)
{
    const qsizetype n = s.size();
    if (isUri(s)) {
        // 13 and 11 are the lengths of the two scheme prefixes, so p starts just after the
        // slashes.
        qsizetype p = s.startsWith("postgresql://") ? 13 : 11;
        // Credentials end at the first "@" before any "/"; the password is all
        // after the user's ":" up to it, "?" and ":" included.
        qsizetype q = p;
        while (q < n && s[q] != '@' && s[q] != '/')
            ++q;
        if (q < n && s[q] == '@') {
            const qsizetype colon = s.indexOf(':', p);
            if (colon >= 0 && colon < q)
                spans.push_back({colon + 1, q - colon - 1});
            p = q + 1;
        }
        const qsizetype query = s.indexOf('?', p);
        if (query < 0)
            return true;
        // Each query pair runs from start to the next ampersand or to the end. Its keyword is
        // %XX-decoded before the secret check, so an encoded keyword still matches.
        for (qsizetype start = query + 1; start <= n;) {
            qsizetype end = s.indexOf('&', start);
            if (end < 0)
                end = n;
            const qsizetype eq = s.indexOf('=', start);
            if (eq < 0 || eq > end)
                return end == n && start == n; // "?" alone, or "...&" at the end
            if (secretKeywords().contains(percentDecoded(s.mid(start, eq - start))))
                spans.push_back({eq + 1, end - eq - 1});
            start = end + 1;
        }
        return true;
    }
    // In keyword form, blanks separate pairs and may surround the equals sign; a keyword with no
    // equals sign makes the whole text unreadable.
    for (qsizetype i = 0; i < n;) {
        if (isBlank(s[i])) {
            ++i;
            continue;
        }
        const qsizetype keyStart = i;
        while (i < n && s[i] != '=' && !isBlank(s[i]))
            ++i;
        const QByteArray keyword = s.mid(keyStart, i - keyStart);
        while (i < n && isBlank(s[i]))
            ++i;
        if (i >= n || s[i] != '=')
            return false;
        ++i;
        while (i < n && isBlank(s[i]))
            ++i;
        const qsizetype valueStart = i;
        // A quoted value runs to the closing quote, and a backslash skips the next character. An
        // unclosed quote makes the text unreadable, and the span includes the quotes.
        if (i < n && s[i] == '\'') {
            for (++i;; ++i) {
                if (i >= n)
                    return false;
                if (s[i] == '\\') {
                    ++i;
                    continue;
                }
                if (s[i] == '\'') {
                    ++i;
                    break;
                }
            }
        } else {
            // An unquoted value ends at a blank and a backslash skips one character; the clamp
            // keeps a trailing backslash from pushing i past the end.
            while (i < n && !isBlank(s[i]))
                i += s[i] == '\\' ? 2 : 1;
            i = std::min(i, n);
        }
        if (secretKeywords().contains(keyword))
            spans.push_back({valueStart, i - valueStart});
    }
    return true;
}

// The text with each non-empty secret value replaced by "***", accepted only
// when libpq itself reads the result with nothing but "***" as its secrets
// and every other option as in the original. Nothing when that fails.
std::optional<QByteArray> masked(const QByteArray &info)
{
    // A bare database name holds no options, so it is shown unchanged.
    if (isPlainName(info))
        return info;
    std::vector<Span> spans;
    if (!secretSpans(info, spans))
        return std::nullopt;
    QByteArray result = info;
    // Replacing from the last span back keeps the offsets of earlier spans valid while lengths
    // change. Example: password=secret host=h becomes password=*** host=h, and an empty value
    // stays empty.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        if (it->length > 0)
            result.replace(it->start, it->length, "***");
    const ConninfoOptions shown = parseConninfo(result);
    if (!shown.parsed)
        return std::nullopt;
    const ConninfoOptions original = parseConninfo(info);
    // Every secret libpq reads from the result must be empty or the stars, and every other option
    // must keep its original value, so a span that cut into another option is rejected. When libpq
    // cannot read the original, only the secrets are checked.
    for (const auto &[keyword, value] : shown.values) {
        if (secretKeywords().contains(keyword)) {
            if (!value.isEmpty() && value != "***")
                return std::nullopt;
            continue;
        }
        if (!original.parsed)
            continue;
        const auto same = std::find_if(original.values.begin(), original.values.end(),
                                       [&](const auto &o) { return o.first == keyword; });
        if (same == original.values.end() || same->second != value)
            return std::nullopt;
    }
    return result;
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
        // A colon counts as a placeholder only before a letter or underscore and not right after
        // another colon, so the cast in x::int is left alone.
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
        // Example: a = :id OR b = :id AND c = :n becomes a = $1 OR b = $1 AND c = $2, with ordered
        // holding the values of id and n. A name missing from params raises before anything is
        // sent.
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
    // Booleans are sent as true or false; every other value is sent as its QVariant text in UTF-8.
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
    // One deadline covers the whole connect, from the first poll to the last; a timeoutMs of zero
    // or below means 3000 ms.
    const QDeadlineTimer deadline(m_timeoutMs);
    const QByteArray info = conninfo.toUtf8();
    if (!conninfoReadable(conninfo))
        fail(unreadableMessage());
    // What libpq reports (a refused login, say) is never to carry a password.
    for (const auto &[keyword, value] : parseConninfo(info).values)
        if (secretKeywords().contains(keyword) && !value.isEmpty())
            m_secrets << QString::fromUtf8(value);
    // The whole string goes in as dbname with expand_dbname set, so libpq expands a URI or keyword
    // list found there; fallback_application_name applies only when the string names no
    // application.
    const char *keys[] = {"dbname", "fallback_application_name", nullptr};
    const char *values[] = {info.constData(), "velorix", nullptr};
    m_conn = PQconnectStartParams(keys, values, 1);
    if (!m_conn)
        fail(QStringLiteral("No memory for a server connection."));
    if (PQstatus(m_conn) == CONNECTION_BAD)
        fail(text(PQerrorMessage(m_conn)));
    // libpq's nonblocking connect starts as if the last poll had asked to write. Each status then
    // says whether to wait for the socket to be readable or writable, until OK or FAILED.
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
    // A message with no SQLSTATE (a timeout, a closed socket, a libpq failure) marks the
    // connection lost and closes it. A server-reported statement error with a SQLSTATE on a
    // healthy connection keeps it open.
    const bool lost = !m_conn || PQstatus(m_conn) != CONNECTION_OK || sqlState.isEmpty();
    if (lost && m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    throw ServerError(message, sqlState, lost, timedOut);
}

QString ServerConnection::text(const char *message) const
{
    QString shown = QString::fromUtf8(message).trimmed();
    for (const QString &secret : m_secrets)
        shown.replace(secret, QStringLiteral("***"));
    return shown;
}

void ServerConnection::waitFor(short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        // Each pass re-reads the time left, so a poll cut short by a signal or returning 0 just
        // loops. Once the deadline passes, the connection is dropped with timedOut set.
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            fail(QStringLiteral("The database server did not answer within %1 ms.").arg(m_timeoutMs),
                 QString(), true);
        pollfd fd{PQsocket(m_conn), events, 0};
        if (fd.fd < 0)
            fail(QStringLiteral("The connection to the database server is closed."));
        const int ready = poll(&fd, 1, int(std::min<qint64>(left, INT_MAX)));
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
    const QDeadlineTimer deadline(m_timeoutMs);
    std::vector<QVariant> ordered;
    const QByteArray statement = numbered(sql, params, ordered);
    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
    // Reserving first keeps the vector from reallocating while pointers into its elements are
    // taken. A null QVariant goes as a null pointer, which libpq sends as SQL NULL.
    texts.reserve(ordered.size());
    for (const QVariant &value : ordered) {
        texts.push_back(valueText(value));
        pointers.push_back(value.isNull() ? nullptr : texts.back().constData());
    }
    // Null types and formats make every parameter text with its type inferred by the server; the
    // final 0 asks for text results.
    if (!PQsendQueryParams(m_conn, statement.constData(), int(pointers.size()), nullptr,
                           pointers.data(), nullptr, nullptr, 0))
        fail(text(PQerrorMessage(m_conn)));
    // PQflush returns 1 while output is still queued; input is consumed meanwhile, so a server
    // that answers early cannot stall the send.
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
    // Results are drained until PQgetResult gives null, even after an error, so the connection is
    // ready for the next command.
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
                // Column types are compared with kBooleanType, so booleans can be shown as True or
                // False from libpq's t or f text.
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
            // PQcmdTuples gives the affected row count as text, empty for commands that have none,
            // which toInt reads as 0.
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
    // Catches a connection that broke while results were being read without producing an error
    // result.
    if (PQstatus(m_conn) != CONNECTION_OK)
        fail(text(PQerrorMessage(m_conn)));
    return rows;
}

std::unique_ptr<ServerConnection> ServerConnection::take(const QString &conninfo, int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> lock(keptMutex());
        auto &list = kept();
        // The search starts from the newest and matches both string and timeout exactly. A match
        // that is no longer usable is removed and destroyed, and the search goes on.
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
    // A new connection is made after the lock is released, so a slow connect does not hold up
    // other threads.
    return std::make_unique<ServerConnection>(conninfo, timeoutMs);
}

void ServerConnection::giveBack(std::unique_ptr<ServerConnection> connection)
{
    // A broken connection, or one inside a transaction or after a failed one, is not kept;
    // returning here destroys it, which closes it.
    if (!connection || !connection->usable() || PQtransactionStatus(connection->m_conn) != PQTRANS_IDLE)
        return;
    const std::lock_guard<std::mutex> lock(keptMutex());
    auto &list = kept();
    // The pool holds at most four; the oldest, at the front, is dropped to make room.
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
    const std::optional<QByteArray> shown = masked(conninfo.toUtf8());
    return shown ? QString::fromUtf8(*shown) : kUnreadable;
}

bool conninfoReadable(const QString &conninfo)
{
    const QByteArray info = conninfo.toUtf8();
    return isPlainName(info) || parseConninfo(info).parsed;
}

bool conninfoHoldsPassword(const QString &conninfo)
{
    const QByteArray info = conninfo.toUtf8();
    if (isPlainName(info))
        return false;
    const ConninfoOptions options = parseConninfo(info);
    if (!options.parsed) {
        // What libpq cannot read may still hold one where it would be read.
        std::vector<Span> spans;
        // Text the scanner cannot follow counts as holding a password, as does any non-empty
        // secret span.
        return !secretSpans(info, spans)
               || std::any_of(spans.begin(), spans.end(), [](const Span &s) { return s.length > 0; });
    }
    return std::any_of(options.values.begin(), options.values.end(), [](const auto &o) {
        return secretKeywords().contains(o.first) && !o.second.isEmpty();
    });
}

} // namespace velorix::db

/*
 * Runs one SQL statement on a TACRDatabase connection. run() joins the SQL lines, takes the
 * connection's cached prepared statement and binds each named parameter from Params. Open then
 * copies every result row into m_rows, while ExecSQL steps once. The statement is wrapped so that
 * every exit, a throw included, resets it and clears its bindings. Navigation and field reads use
 * m_rows with m_current as the cursor, and each raises unless Open has succeeded and Close has not
 * run since.
 */
#include "TACRQuery.h"

#include "EngineError.h"
#include "TACRDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace velorix::db {

namespace {

// The connection keeps the statement prepared; every use ends by resetting
// it, so that it holds no lock and no values between calls.
struct StatementReset
{
    void operator()(sqlite3_stmt *stmt) const
    {
        // The statement stays owned by the connection's cache, so this deleter only resets it and
        // never finalizes it.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementReset>;

// Maps the variant's type to a binding. An invalid variant binds NULL and a bool binds 1 or 0.
// Int, UInt and LongLong bind as 64-bit integers and Double as a real. Any other type binds the
// UTF-8 text of toString(), so a qulonglong 5 is bound as the text "5".
void bindValue(const TACRDatabase &db, sqlite3_stmt *stmt, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(stmt, index);
        break;
    case QMetaType::Bool:
        rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    default: {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` dies at the
        // end of this case.
        rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    db.check(rc, QStringLiteral("Binding a parameter failed"));
}

} // namespace

// Linear search with a case-sensitive comparison. A name already present keeps its place and takes
// the new value, so each name occurs once.
void TACRQuery::SetParam(const QString &name, const QVariant &value)
{
    for (auto &param : Params) {
        if (param.first == name) {
            param.second = value;
            return;
        }
    }
    Params.emplace_back(name, value);
}

void TACRQuery::ClearStatement()
{
    SQL.clear();
    Params.clear();
}

void TACRQuery::run(bool wantRows)
{
    if (!Database || !Database->Connected())
        throw EngineError(QStringLiteral("The query has no connected database."));
    // Drops any earlier result first, so a failure below leaves the query inactive.
    Close();
    Statement stmt(Database->preparedStatement(SQL.join(QLatin1Char('\n')).toUtf8()));

    // SQLite counts a repeated name once, so ":a … :a" needs a single value.
    const int count = sqlite3_bind_parameter_count(stmt.get());
    for (int i = 1; i <= count; ++i) {
        // The returned name keeps its prefix character, which name + 1 skips, so ":id" looks up
        // "id". A bare "?" has no name and is refused.
        const char *name = sqlite3_bind_parameter_name(stmt.get(), i);
        if (!name)
            throw EngineError(QStringLiteral("Positional parameters are not supported."));
        const QUtf8StringView key(name + 1);
        const auto it = std::find_if(Params.cbegin(), Params.cend(), [&](const auto &param) {
            return QAnyStringView::equal(param.first, key);
        });
        if (it == Params.cend())
            throw EngineError(QStringLiteral("No value for the parameter %1.").arg(key.toString()));
        bindValue(*Database, stmt.get(), i, it->second);
    }

    if (wantRows) {
        // The rows are read here, before the wrapper resets the statement at scope exit.
        m_rows.fill(*Database, stmt.get());
        m_current = 0;
        m_active = true;
    } else {
        const int rc = sqlite3_step(stmt.get());
        // A statement that produces a row is refused rather than left half-run; the reset undoes
        // the step.
        if (rc == SQLITE_ROW)
            throw EngineError(QStringLiteral("The statement returns rows; open it instead."));
        Database->check(rc, QStringLiteral("The statement failed"));
    }
}

void TACRQuery::Open() { run(true); }

void TACRQuery::ExecSQL() { run(false); }

void TACRQuery::Close()
{
    m_rows.clear();
    m_current = 0;
    m_active = false;
}

void TACRQuery::requireActive() const
{
    if (!m_active)
        throw EngineError(QStringLiteral("The query is not open."));
}

int TACRQuery::RecordCount() const
{
    requireActive();
    return m_rows.rowCount();
}

void TACRQuery::First()
{
    requireActive();
    m_current = 0;
}

void TACRQuery::Next()
{
    requireActive();
    // The cursor stops at rowCount. With 2 rows it goes 0, 1, 2, Eof holds at 2, and further Next
    // calls stay there.
    if (m_current < m_rows.rowCount())
        ++m_current;
}

bool TACRQuery::Eof() const
{
    requireActive();
    return m_current >= m_rows.rowCount();
}

QStringList TACRQuery::FieldNames() const
{
    requireActive();
    return m_rows.columnNames();
}

QString TACRQuery::FieldAsString(const QString &name) const
{
    requireActive();
    return m_rows.asString(m_current, m_rows.columnIndex(name));
}

QString TACRQuery::FieldAsString(int position) const
{
    requireActive();
    return m_rows.asString(m_current, position);
}

qint32 TACRQuery::FieldAsInteger(const QString &name) const
{
    requireActive();
    return m_rows.asInteger(m_current, m_rows.columnIndex(name));
}

qint32 TACRQuery::FieldAsInteger(int position) const
{
    requireActive();
    return m_rows.asInteger(m_current, position);
}

} // namespace velorix::db

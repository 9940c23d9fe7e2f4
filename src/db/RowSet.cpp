/*
 * Reads every row of a prepared statement into memory as QVariants, noting each column's name and
 * whether its declared type is BOOLEAN, then hands out values by row and column index. fill() must
 * run before any reader. value() checks both indices, and the typed readers asString() and
 * asInteger() build on it. Engine errors met while stepping go through the database's check(),
 * which raises them.
 */
#include "RowSet.h"

#include "EngineError.h"
#include "TACRDatabase.h"

#include <sqlite3.h>

#include <limits>

namespace velorix::db {

void RowSet::clear()
{
    m_names.clear();
    m_boolean.clear();
    m_rows.clear();
}

void RowSet::fill(const TACRDatabase &database, sqlite3_stmt *stmt)
{
    // Names and rows from an earlier fill are dropped, so they never mix with this statement's.
    clear();
    // Step first: a kept statement is prepared anew there when the schema has
    // changed, and only then do its columns match the table.
    int rc = sqlite3_step(stmt);
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        m_names << QString::fromUtf8(sqlite3_column_name(stmt, c));
        const char *declared = sqlite3_column_decltype(stmt, c);
        // Only a declared type of BOOLEAN, in any letter case, marks a column; an expression
        // column has no declared type and stays unmarked.
        m_boolean << (declared && sqlite3_stricmp(declared, "BOOLEAN") == 0);
    }
    for (; rc != SQLITE_DONE; rc = sqlite3_step(stmt)) {
        // Any code other than a row goes to check(), which raises for an error code.
        if (rc != SQLITE_ROW)
            database.check(rc, QStringLiteral("Reading rows failed"));
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row[c] = qint64(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                row[c] = sqlite3_column_double(stmt, c);
                break;
            case SQLITE_TEXT:
                row[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                           sqlite3_column_bytes(stmt, c));
                break;
            case SQLITE_BLOB:
                row[c] = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                    sqlite3_column_bytes(stmt, c));
                break;
            // A NULL leaves the cell an invalid QVariant, which asString reads as empty text and
            // asInteger as 0.
            default:
                break;
            }
        }
        m_rows.append(std::move(row));
    }
}

int RowSet::columnIndex(const QString &name) const
{
    // An exact match wins; otherwise the first name equal when case is ignored is used, so with
    // names Id and ID a request for id gives 0.
    const int index = int(m_names.indexOf(name, 0));
    if (index < 0) {
        // Column names compare without case, as in SQL itself.
        for (int c = 0; c < m_names.size(); ++c)
            if (m_names.at(c).compare(name, Qt::CaseInsensitive) == 0)
                return c;
        throw EngineError(QStringLiteral("No column named %1.").arg(name));
    }
    return index;
}

const QVariant &RowSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        throw EngineError(QStringLiteral("No current row."));
    if (column < 0 || column >= m_names.size())
        throw EngineError(QStringLiteral("Column %1 is out of range.").arg(column));
    return m_rows.at(row).at(column);
}

QString RowSet::asString(int row, int column) const
{
    const QVariant &v = value(row, column);
    if (!v.isValid())
        return QString();
    // Example: a BOOLEAN column holding 1 gives True and 0 gives False; a text value in such a
    // column is returned as stored.
    if (m_boolean.at(column) && v.typeId() == QMetaType::LongLong)
        return v.toLongLong() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

qint32 RowSet::asInteger(int row, int column) const
{
    const QVariant &v = value(row, column);
    if (!v.isValid())
        return 0;
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::LongLong) {
        n = v.toLongLong();
        ok = true;
    } else if (v.typeId() == QMetaType::QString) {
        // Text is trimmed and read as base 10, so " 42 " gives 42; a float, a blob or text such as
        // 4.5 leaves ok false.
        n = v.toString().trimmed().toLongLong(&ok, 10);
    }
    // Values outside the qint32 range also raise: 3000000000 fails although it is an integer.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw EngineError(QStringLiteral("The value of %1 is not an integer.").arg(m_names.at(column)));
    return qint32(n);
}

} // namespace velorix::db

#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct sqlite3_stmt;

namespace velorix::db {

class TACRDatabase;

/// The rows of one statement, read in full when it is opened, and the value
/// conversions the query and table components share.
class RowSet
{
public:
    /// Steps `stmt` to its end, collecting every row. Raises on an engine error.
    void fill(const TACRDatabase &database, sqlite3_stmt *stmt);
    void clear();

    int rowCount() const { return int(m_rows.size()); }
    const QStringList &columnNames() const { return m_names; }
    int columnIndex(const QString &name) const;
    const QVariant &value(int row, int column) const;

    /// Integers as decimal digits, no value as the empty text, booleans as "True"/"False".
    QString asString(int row, int column) const;
    /// Raises when the value is not an integer that fits.
    qint32 asInteger(int row, int column) const;

private:
    QStringList m_names;
    QVector<bool> m_boolean;
    QVector<QVector<QVariant>> m_rows;
};

} // namespace velorix::db

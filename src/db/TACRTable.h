#pragma once

#include "TACRQuery.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace velorix::db {

class TACRDatabase;

/// Direct row access to one table: the last row in the table's own order,
/// and appending a row column by column. Every failure raises EngineError.
class TACRTable
{
public:
    explicit TACRTable(TACRDatabase *database = nullptr);

    bool Exclusive = false;
    bool ReadOnly = false;
    bool InMemory = false;

    QString TableName() const { return m_tableName; }
    /// Raises while the table is open.
    void SetTableName(const QString &name);
    void SetDatabase(TACRDatabase *database);

    /// Raises when the table does not exist.
    void Open();
    void Close();
    bool Active() const { return m_active; }

    /// Makes the last row of the table (in row order) the current one; none on an empty table.
    void Last();
    /// Reads a column of the current row; 0 when there is no current row.
    qint32 FieldAsInteger(const QString &name) const;

    /// Starts a new row; its columns are set one by one and written by Post.
    void Insert();
    void SetFieldInteger(const QString &name, qint64 value);
    void SetFieldString(const QString &name, const QString &value);
    void SetFieldBoolean(const QString &name, bool value);
    void Post();

private:
    void requireActive() const;
    void setField(const QString &name, const QVariant &value);
    QString quotedName() const;

    TACRQuery m_query;
    QString m_tableName;
    QStringList m_columns;
    bool m_active = false;
    bool m_hasRow = false;
    bool m_inserting = false;
    QStringList m_newColumns;
    QVector<QVariant> m_newValues;
};

} // namespace velorix::db

/*
 * Gives table-level access on top of one private TACRQuery. Open checks that the table exists by
 * selecting no rows and keeps its column names. Last leaves the highest-rowid row open in the
 * query for FieldAsInteger. Insert, the SetField methods and Post collect column values and write
 * them as one parameterized INSERT. m_active guards the database and name setters, and m_inserting
 * marks the pending row between Insert and Post.
 */
#include "TACRTable.h"

#include "EngineError.h"

namespace velorix::db {

TACRTable::TACRTable(TACRDatabase *database)
    : m_query(database)
{
}

void TACRTable::SetDatabase(TACRDatabase *database)
{
    // The columns Open stored belong to the current database and table, so neither may change
    // while open.
    if (m_active)
        throw EngineError(QStringLiteral("The table is open."));
    m_query.Database = database;
}

void TACRTable::SetTableName(const QString &name)
{
    if (m_active)
        throw EngineError(QStringLiteral("The table name cannot change while the table is open."));
    m_tableName = name;
}

// Doubles each embedded quote inside double quotes, so my"tab becomes "my""tab".
QString TACRTable::quotedName() const
{
    QString name = m_tableName;
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

void TACRTable::Open()
{
    if (m_active)
        return;
    if (m_tableName.isEmpty())
        throw EngineError(QStringLiteral("No table name is set."));
    m_query.ClearStatement();
    // LIMIT 0 yields no rows but still gives the column names. A missing table fails when the
    // statement is prepared, which raises.
    m_query.SQL << QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quotedName());
    m_query.Open();
    m_columns = m_query.FieldNames();
    m_query.Close();
    m_active = true;
    m_hasRow = false;
    m_inserting = false;
}

void TACRTable::Close()
{
    m_query.Close();
    m_active = false;
    m_hasRow = false;
    m_inserting = false;
}

void TACRTable::requireActive() const
{
    if (!m_active)
        throw EngineError(QStringLiteral("The table %1 is not open.").arg(m_tableName));
}

void TACRTable::Last()
{
    requireActive();
    m_query.ClearStatement();
    // "Last" means the highest rowid, not the order in which rows were inserted.
    m_query.SQL << QStringLiteral("SELECT * FROM %1 ORDER BY rowid DESC LIMIT 1").arg(quotedName());
    m_query.Open();
    // The query stays open on its single row, which FieldAsInteger reads.
    m_hasRow = m_query.RecordCount() > 0;
}

qint32 TACRTable::FieldAsInteger(const QString &name) const
{
    requireActive();
    if (!m_hasRow)
        return 0;
    return m_query.FieldAsInteger(name);
}

void TACRTable::Insert()
{
    requireActive();
    if (ReadOnly)
        throw EngineError(QStringLiteral("The table %1 is read-only.").arg(m_tableName));
    m_inserting = true;
    m_newColumns.clear();
    m_newValues.clear();
}

// Matches case-insensitively and keeps the table's own spelling for the INSERT. Setting "ID" to 1
// and then "id" to 2 leaves one column with the value 2.
void TACRTable::setField(const QString &name, const QVariant &value)
{
    if (!m_inserting)
        throw EngineError(QStringLiteral("The table %1 is not inserting a row.").arg(m_tableName));
    QString column;
    for (const QString &c : qAsConst(m_columns))
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            column = c;
    if (column.isEmpty())
        throw EngineError(QStringLiteral("The table %1 has no column %2.").arg(m_tableName, name));
    const int at = int(m_newColumns.indexOf(column));
    if (at >= 0) {
        m_newValues[at] = value;
    } else {
        m_newColumns << column;
        m_newValues << value;
    }
}

// A qint64 goes in as a LongLong variant and a bool as a Bool one, which bindValue writes as a
// 64-bit integer and as 1/0.
void TACRTable::SetFieldInteger(const QString &name, qint64 value) { setField(name, value); }
void TACRTable::SetFieldString(const QString &name, const QString &value) { setField(name, value); }
void TACRTable::SetFieldBoolean(const QString &name, bool value) { setField(name, value); }

void TACRTable::Post()
{
    if (!m_inserting)
        throw EngineError(QStringLiteral("The table %1 is not inserting a row.").arg(m_tableName));
    QStringList columns;
    QStringList placeholders;
    m_query.ClearStatement();
    // Placeholders are numbered by position. The columns Id and Name give ("Id","Name") VALUES
    // (:v0,:v1).
    for (int i = 0; i < m_newColumns.size(); ++i) {
        columns << QLatin1Char('"') + m_newColumns.at(i) + QLatin1Char('"');
        placeholders << QStringLiteral(":v%1").arg(i);
        m_query.SetParam(QStringLiteral("v%1").arg(i), m_newValues.at(i));
    }
    // With no column set, the row gets every column's default.
    m_query.SQL << (columns.isEmpty()
                        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedName())
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(quotedName(), columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))));
    // Cleared before running, so a failing INSERT still ends the pending row and Insert must start
    // it again.
    m_inserting = false;
    m_query.ExecSQL();
}

} // namespace velorix::db

#pragma once

#include "RowSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace velorix::db {

class TACRDatabase;

/// An SQL statement on a database. Values reach the statement as named
/// parameters (":name" in the text), never as spliced text.
///
/// Open reads every row of the result at once, so RecordCount is exact and
/// the connection holds no open statement between calls. Every failure raises
/// EngineError.
class TACRQuery
{
public:
    explicit TACRQuery(TACRDatabase *database = nullptr) : Database(database) {}

    TACRDatabase *Database;
    /// The statement text: its lines are joined by line breaks.
    QStringList SQL;
    /// Values bound by name; cleared together with the statement by ClearStatement.
    /// A statement has a handful, so a list searched in order beats hashing.
    std::vector<std::pair<QString, QVariant>> Params;

    /// Clears the statement text and its parameters.
    void ClearStatement();
    /// Sets the value of ":name", replacing an earlier one.
    void SetParam(const QString &name, const QVariant &value);

    /// Runs a statement that returns rows and goes to the first row.
    void Open();
    void Close();
    bool Active() const { return m_active; }
    /// Runs a statement that returns no rows.
    void ExecSQL();

    int RecordCount() const;
    void First();
    void Next();
    bool Eof() const;

    /// Names of the result's columns, in select-list order.
    QStringList FieldNames() const;
    QString FieldAsString(const QString &name) const;
    QString FieldAsString(int position) const;
    qint32 FieldAsInteger(const QString &name) const;
    qint32 FieldAsInteger(int position) const;

private:
    void run(bool wantRows);
    void requireActive() const;

    RowSet m_rows;
    int m_current = 0;
    bool m_active = false;
};

} // namespace velorix::db

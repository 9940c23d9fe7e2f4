#pragma once

#include "StoreConfig.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velorix {

class TDM;

/// Values bound to a statement's ":name" placeholders.
using StoreParams = std::vector<std::pair<QString, QVariant>>;

/// The rows of one statement, each value as text. Columns are found by name
/// regardless of case, as both engines treat unquoted names.
class StoreRows
{
public:
    StoreRows() = default;
    StoreRows(QStringList names, QList<QStringList> rows);

    int count() const { return int(m_rows.size()); }
    QString text(int row, const QString &column) const;
    QString text(int row, int column) const { return m_rows.at(row).at(column); }
    /// Raises db::EngineError when the value is not a 32-bit integer.
    qint32 integer(int row, const QString &column) const;
    const QStringList &names() const { return m_names; }

private:
    int column(const QString &name) const;

    QStringList m_names;
    QList<QStringList> m_rows;
};

/// What the store's operations need from a database engine. The operations
/// themselves (their rules, arithmetic and replies) are written once above
/// this; an engine only runs statements in the SQL both engines understand.
/// Every failure raises db::EngineError.
class StoreEngine
{
public:
    enum class Isolation {
        /// Each statement sees what was committed before it; rows read with
        /// rowLock() stay locked until the transaction ends.
        RowLocks,
        /// The transaction runs as if alone; one that lost a race is run again.
        Serializable,
    };

    virtual ~StoreEngine() = default;

    virtual StoreRows select(const QString &sql, const StoreParams &params = {}) = 0;
    virtual void execute(const QString &sql, const StoreParams &params = {}) = 0;
    /// Appends one row to `table`.
    virtual void insert(const QString &table, const StoreParams &columns) = 0;
    /// The highest user id, 0 without users.
    virtual qint32 highestUserId() = 0;
    /// The column that orders `table`'s rows as they were added.
    virtual QString additionOrder(const QString &table) const = 0;
    /// The clause that locks the rows a select reads until the transaction
    /// ends; empty where the whole database is one writer's anyway.
    virtual QString rowLock() const = 0;
    /// Runs `work` as one transaction: committed when it returns, rolled back
    /// when it raises (the error passes on).
    virtual void transaction(Isolation isolation, const std::function<void()> &work) = 0;
    /// Raises when `table` is missing or lacks one of `columns`.
    virtual void requireTable(const QString &table, const QStringList &columns) = 0;

    /// The embedded file's components; null on a server.
    virtual TDM *fileDataModule() { return nullptr; }
};

/// The engine `config` names: the server when databaseServer is set, the
/// database file otherwise. Opening the file raises db::EngineError when it
/// cannot; a server is connected to when a statement first needs it.
std::unique_ptr<StoreEngine> openStoreEngine(const StoreConfig &config);

/// The columns of the store's tables, as both engines name them.
const QStringList &userColumns();
const QStringList &resultColumns();

} // namespace velorix

/*
 * Holds the two StoreEngine kinds that openStoreEngine chooses between, plus StoreRows and the
 * fixed column lists. The file engine drives the single Query and Table components of its TDM,
 * closing them after each use. The server engine sends each statement through one ServerConnection
 * that it takes lazily and hands back when destroyed. m_inTransaction links transaction() and
 * run(): inside a transaction a lost connection is never replaced mid-way. Every result comes back
 * as text in StoreRows, with columns found by name regardless of case.
 */
#include "StoreEngine.h"

#include "uTables.h"

#include <EngineError.h>
#include <IntegerText.h>
#include <ServerConnection.h>

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

namespace velorix {

namespace {

// The embedded file: one writer at a time holds the whole file, so a
// transaction never loses a race and rows need no locks.
class FileStoreEngine : public StoreEngine
{
public:
    explicit FileStoreEngine(const StoreConfig &config) : m_dm(config) {}

    StoreRows select(const QString &sql, const StoreParams &params) override
    {
        db::TACRQuery &query = m_dm.Query;
        // Query is shared by every call, so it is closed on both the success and the failure path,
        // ready for the next prepare().
        try {
            prepare(sql, params);
            query.Open();
            const QStringList names = query.FieldNames();
            QList<QStringList> rows;
            rows.reserve(query.RecordCount());
            for (query.First(); !query.Eof(); query.Next()) {
                QStringList row;
                row.reserve(names.size());
                for (int c = 0; c < names.size(); ++c)
                    row << query.FieldAsString(c);
                rows << row;
            }
            query.Close();
            return StoreRows(names, rows);
        } catch (...) {
            query.Close();
            throw;
        }
    }

    // Unlike select, nothing is closed here; transaction() closes Query and Table when it ends.
    void execute(const QString &sql, const StoreParams &params) override
    {
        prepare(sql, params);
        m_dm.Query.ExecSQL();
    }

    void insert(const QString &table, const StoreParams &columns) override
    {
        db::TACRTable &rows = m_dm.Table;
        try {
            rows.SetTableName(table);
            rows.Open();
            rows.Insert();
            for (const auto &[name, value] : columns) {
                // Bool and integer variants go to typed setters. Any other variant, including a
                // null one, is written through its toString() form.
                if (value.typeId() == QMetaType::Bool)
                    rows.SetFieldBoolean(name, value.toBool());
                else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
                    rows.SetFieldInteger(name, value.toLongLong());
                else
                    rows.SetFieldString(name, value.toString());
            }
            // Post writes the new row before Close; closing without it would leave the insert
            // unwritten.
            rows.Post();
            rows.Close();
        } catch (...) {
            rows.Close();
            throw;
        }
    }

    qint32 highestUserId() override
    {
        db::TACRTable &rows = m_dm.Table;
        try {
            rows.SetTableName(QStringLiteral("users"));
            rows.Open();
            rows.Last();
            // The id is read from whichever row Last() moved to in the table's own order.
            const qint32 last = rows.FieldAsInteger(QStringLiteral("U_id"));
            rows.Close();
            return last;
        } catch (...) {
            rows.Close();
            throw;
        }
    }

    // The file orders every table by rowid, so the table name plays no part.
    QString additionOrder(const QString &) const override { return QStringLiteral("rowid"); }
    QString rowLock() const override { return QString(); }

    // The isolation level is ignored: the whole file belongs to one writer at a time.
    void transaction(Isolation, const std::function<void()> &work) override
    {
        try {
            m_dm.Database.StartTransaction();
            work();
            m_dm.Database.Commit(true);
        } catch (...) {
            // Rollback is attempted only while a transaction is open, since the failure may have
            // come from StartTransaction itself.
            if (m_dm.Database.InTransaction()) {
                try {
                    m_dm.Database.Rollback();
                } catch (const std::exception &) {
                    // Closing the connection rolls back what is left.
                }
            }
            // Both components are closed on every path, so the next transaction or select never
            // finds one left open.
            m_dm.Query.Close();
            m_dm.Table.Close();
            throw;
        }
        m_dm.Query.Close();
        m_dm.Table.Close();
    }

    void requireTable(const QString &table, const QStringList &columns) override
    {
        db::TACRTable &rows = m_dm.Table;
        rows.SetTableName(table);
        rows.Open();
        rows.Close();
        const StoreRows info = select(QStringLiteral("SELECT name FROM pragma_table_info(:table)"),
                                      {{QStringLiteral("table"), table}});
        QStringList present;
        for (int r = 0; r < info.count(); ++r)
            present << info.text(r, 0).toLower();
        for (const QString &column : columns)
            if (!present.contains(column.toLower()))
                throw db::EngineError(QStringLiteral("The table %1 has no column %2.").arg(table, column));
    }

    TDM *fileDataModule() override { return &m_dm; }

private:
    void prepare(const QString &sql, const StoreParams &params)
    {
        db::TACRQuery &query = m_dm.Query;
        // The previous statement and its parameters are cleared first; otherwise the << below
        // would append to the old SQL text.
        query.ClearStatement();
        query.SQL << sql;
        for (const auto &[name, value] : params)
            query.SetParam(name, value);
    }

    TDM m_dm;
};

// A PostgreSQL server shared by many hosts. Concurrency is the server's:
// transactions, row locks and unique keys; a transaction that lost a race
// is run again, within the time bound of one command.
class ServerStoreEngine : public StoreEngine
{
public:
    explicit ServerStoreEngine(const StoreConfig &config)
        : m_conninfo(config.databaseServer), m_timeoutMs(config.serverTimeoutMs)
    {
    }

    // m_connection may be empty here, when no statement ever ran or a failure reset it.
    ~ServerStoreEngine() override { db::ServerConnection::giveBack(std::move(m_connection)); }

    StoreRows select(const QString &sql, const StoreParams &params) override
    {
        const db::ServerRows rows = run(sql, params);
        return StoreRows(rows.names, rows.rows);
    }

    void execute(const QString &sql, const StoreParams &params) override { run(sql, params); }

    void insert(const QString &table, const StoreParams &columns) override
    {
        QStringList names;
        QStringList values;
        for (const auto &column : columns) {
            names << column.first;
            // Each placeholder is named after its column, so the columns list doubles as the
            // parameters. For example, {U_id, U_name} becomes "INSERT INTO users (U_id,U_name)
            // VALUES (:U_id,:U_name)".
            values << QLatin1Char(':') + column.first;
        }
        run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
            columns);
    }

    qint32 highestUserId() override
    {
        // COALESCE turns MAX over an empty table into 0. The "u_id" alias is then found by the
        // case-insensitive lookup.
        return select(QStringLiteral("SELECT COALESCE(MAX(u_id), 0) AS u_id FROM users"), {}).integer(0, QStringLiteral("u_id"));
    }

    QString additionOrder(const QString &table) const override
    {
        // results is ordered by its r_row column; every other table is ordered by u_id.
        return table == QLatin1String("results") ? QStringLiteral("r_row") : QStringLiteral("u_id");
    }

    QString rowLock() const override { return QStringLiteral(" FOR UPDATE"); }

    void transaction(Isolation isolation, const std::function<void()> &work) override
    {
        // One deadline covers every attempt together, not each attempt separately.
        const QDeadlineTimer deadline(m_timeoutMs);
        for (int attempt = 1;; ++attempt) {
            bool committing = false;
            bool kept = false;
            try {
                db::ServerConnection &connection = this->connection();
                // Read before BEGIN, so it describes the connection the attempt started on.
                kept = connection.wasKept();
                connection.exec(isolation == Isolation::Serializable
                                    ? QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE")
                                    : QStringLiteral("BEGIN"));
                // While this is set, run() sends statements without replacing a lost connection,
                // because a new one would be outside this transaction.
                m_inTransaction = true;
                work();
                // Set before COMMIT, so a connection lost during COMMIT, which may have committed,
                // is not run again.
                committing = true;
                connection.exec(QStringLiteral("COMMIT"));
                m_inTransaction = false;
                return;
            } catch (const db::ServerError &error) {
                m_inTransaction = false;
                rollBack();
                // A lost connection may have taken a commit with it: only a
                // transaction that never reached COMMIT is safe to run again.
                // One that waited out the bound is not tried again: the
                // command must answer within it.
                const bool again = error.raceLost()
                                   || (error.connectionLost() && !error.timedOut() && kept && !committing
                                       && attempt == 1);
                // A lost race is retried until the deadline expires; with the default 3000 ms,
                // that means until 3 s after the first BEGIN.
                if (!again || deadline.hasExpired())
                    throw;
                if (error.raceLost())
                    QThread::usleep(QRandomGenerator::global()->bounded(200u, 1000u * std::min(attempt, 10)));
            } catch (...) {
                // Any error other than db::ServerError rolls back and passes on without a retry.
                m_inTransaction = false;
                rollBack();
                throw;
            }
        }
    }

    void requireTable(const QString &table, const QStringList &columns) override
    {
        const StoreRows info = select(
            QStringLiteral("SELECT column_name FROM information_schema.columns"
                           " WHERE table_schema = current_schema() AND table_name = :table"),
            {{QStringLiteral("table"), table}});
        // The query is limited to current_schema(), so a table of that name in another schema
        // counts as missing.
        if (info.count() == 0)
            throw db::EngineError(QStringLiteral("The server has no table %1.").arg(table));
        QStringList present;
        for (int r = 0; r < info.count(); ++r)
            present << info.text(r, 0).toLower();
        for (const QString &column : columns)
            if (!present.contains(column.toLower()))
                throw db::EngineError(QStringLiteral("The table %1 has no column %2.").arg(table, column));
    }

private:
    db::ServerConnection &connection()
    {
        // A missing connection, or one no longer usable, is replaced. The reset comes first, so a
        // throwing take() leaves m_connection empty.
        if (!m_connection || !m_connection->usable()) {
            // Gone first, so a failed connect leaves nothing to try again.
            m_connection.reset();
            m_connection = db::ServerConnection::take(m_conninfo, m_timeoutMs);
        }
        return *m_connection;
    }

    // Inside a transaction a statement's failure ends the transaction; outside
    // one, a kept connection that the server dropped meanwhile (a restart) is
    // replaced once, since a lone statement either ran whole or not at all.
    db::ServerRows run(const QString &sql, const StoreParams &params)
    {
        if (m_inTransaction)
            return connection().exec(sql, params);
        try {
            return connection().exec(sql, params);
        } catch (const db::ServerError &error) {
            // The statement is rethrown unless the connection was lost without a timeout and the
            // connection had been kept from before.
            if (!error.connectionLost() || error.timedOut() || !m_connection || !m_connection->wasKept())
                throw;
        }
        // The dropped connection is discarded so connection() takes a new one. A failure on this
        // second try passes on.
        m_connection.reset();
        return connection().exec(sql, params);
    }

    void rollBack()
    {
        // ROLLBACK is sent only on a usable connection. If it fails, the connection is dropped so
        // the next statement connects anew.
        if (m_connection && m_connection->usable()) {
            try {
                m_connection->exec(QStringLiteral("ROLLBACK"));
            } catch (const std::exception &) {
                m_connection.reset();
            }
        }
    }

    QString m_conninfo;
    int m_timeoutMs;
    std::unique_ptr<db::ServerConnection> m_connection;
    // True only between a successful BEGIN and the end of its COMMIT or failure, as transaction()
    // sets and clears it.
    bool m_inTransaction = false;
};

} // namespace

StoreRows::StoreRows(QStringList names, QList<QStringList> rows)
    : m_names(std::move(names)), m_rows(std::move(rows))
{
}

// A linear, case-insensitive search; with duplicate names the first one wins. A name missing from
// the result raises db::EngineError.
int StoreRows::column(const QString &name) const
{
    for (int c = 0; c < m_names.size(); ++c)
        if (m_names.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    throw db::EngineError(QStringLiteral("No column %1 in the result.").arg(name));
}

QString StoreRows::text(int row, const QString &name) const
{
    return m_rows.at(row).at(column(name));
}

qint32 StoreRows::integer(int row, const QString &name) const
{
    // Text that toInt32 rejects raises an error instead of reading as 0.
    const std::optional<qint32> value = toInt32(text(row, name));
    if (!value)
        throw db::EngineError(QStringLiteral("The column %1 holds no integer.").arg(name));
    return *value;
}

std::unique_ptr<StoreEngine> openStoreEngine(const StoreConfig &config)
{
    // The same test as StoreConfig::onServer(): any non-empty connection string selects the
    // server.
    if (!config.databaseServer.isEmpty())
        return std::make_unique<ServerStoreEngine>(config);
    return std::make_unique<FileStoreEngine>(config);
}

const QStringList &userColumns()
{
    // Built once on first use. The function-local static's initialisation is thread-safe under
    // C++11.
    static const QStringList columns = {
        QStringLiteral("U_id"), QStringLiteral("U_name"), QStringLiteral("U_Father_Name"),
        QStringLiteral("U_SurName"), QStringLiteral("U_Birth_date"), QStringLiteral("U_sex"),
        QStringLiteral("U_login"), QStringLiteral("U_password"), QStringLiteral("U_class_numb"),
        QStringLiteral("U_class_literal"), QStringLiteral("U_last_enter_date"),
        QStringLiteral("U_is_passwd_remem"), QStringLiteral("U_last_test_id"), QStringLiteral("U_Privileges")};
    return columns;
}

const QStringList &resultColumns()
{
    static const QStringList columns = {
        QStringLiteral("U_id"), QStringLiteral("R_Glava"), QStringLiteral("R_Razv"),
        QStringLiteral("R_Test_Num"), QStringLiteral("R_Last_Res"), QStringLiteral("R_Best_Res"),
        QStringLiteral("R_Avg_Res"), QStringLiteral("R_Num_Pop"), QStringLiteral("R_Dop_Inf")};
    return columns;
}

} // namespace velorix

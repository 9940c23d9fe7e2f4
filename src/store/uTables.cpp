/*
 * Creates and opens the user database on either engine. TDM bundles one connection's components:
 * its constructor sets exclusive access, lock retries, the file path and the password on the
 * embedded database, and only then connects. CreateUserDatabase makes a fresh file and builds its
 * two tables in one transaction, removing the file when table creation raises. CreateServerTables
 * builds the tables on a server between BEGIN and COMMIT, adding unique keys and a table of
 * imported files that the file form lacks.
 */
#include "uTables.h"

#include <ServerConnection.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velorix {

namespace {

// The file form has only a non-unique index on results, and all three statements run as one
// ExecuteDirect batch.
void createTables(db::TACRDatabase &database)
{
    database.StartTransaction();
    database.ExecuteDirect(QStringLiteral(
        "CREATE TABLE users ("
        " U_id INTEGER PRIMARY KEY,"
        " U_name TEXT, U_Father_Name TEXT, U_SurName TEXT, U_Birth_date TEXT, U_sex TEXT,"
        " U_login TEXT, U_password TEXT, U_class_numb INTEGER, U_class_literal TEXT,"
        " U_last_enter_date TEXT, U_is_passwd_remem BOOLEAN, U_last_test_id INTEGER,"
        " U_Privileges INTEGER);"
        "CREATE TABLE results ("
        " U_id INTEGER, R_Glava INTEGER, R_Razv INTEGER, R_Test_Num INTEGER,"
        " R_Last_Res INTEGER, R_Best_Res INTEGER, R_Avg_Res INTEGER, R_Num_Pop INTEGER,"
        " R_Dop_Inf TEXT);"
        "CREATE INDEX results_by_test ON results (U_id, R_Glava, R_Razv, R_Test_Num);"));
    database.Commit(true);
}

} // namespace

TDM::TDM(const StoreConfig &config)
    : Table(&Database), Query(&Database)
{
    Database.Exclusive = true;
    Database.LockParams.RetryCount = 10;
    Database.LockParams.Delay = 500;
    Database.DatabaseFileName = config.databasePath;
    Database.CryptoParams.Password = config.databasePassword;
    // Connecting comes last, after every parameter is set. A failure here leaves the constructor
    // with the exception.
    Database.SetConnected(true);
}

void CreateUserDatabase(const StoreConfig &config)
{
    // Missing parent folders are created so CreateDatabase can write the file. mkpath's result is
    // ignored, so a failure shows up at CreateDatabase instead.
    QDir().mkpath(QFileInfo(config.databasePath).absolutePath());
    db::TACRDatabase database;
    database.DatabaseFileName = config.databasePath;
    database.CryptoParams.Password = config.databasePassword;
    // This call sits outside the try, so when it raises because the file already exists, that file
    // is not removed.
    database.CreateDatabase();
    try {
        createTables(database);
    } catch (...) {
        // Leave no half-made database behind for the start-up check to stumble on.
        database.SetConnected(false);
        QFile::remove(config.databasePath);
        // The original exception is raised again after cleanup.
        throw;
    }
}

void CreateServerTables(const StoreConfig &config)
{
    // If any exec raises, the function leaves before COMMIT is sent, so nothing here is committed.
    db::ServerConnection connection(config.databaseServer, config.serverTimeoutMs);
    connection.exec(QStringLiteral("BEGIN"));
    // One statement per call: the server runs a parameterless batch too, but
    // an error then names its statement only by position.
    const QString statements[] = {
        QStringLiteral("CREATE TABLE users ("
                       " U_id INTEGER PRIMARY KEY,"
                       " U_name TEXT, U_Father_Name TEXT, U_SurName TEXT, U_Birth_date TEXT, U_sex TEXT,"
                       " U_login TEXT, U_password TEXT, U_class_numb INTEGER, U_class_literal TEXT,"
                       " U_last_enter_date TEXT, U_is_passwd_remem BOOLEAN, U_last_test_id INTEGER,"
                       " U_Privileges INTEGER)"),
        // The identity registration refuses twice ("isalready"), as a key.
        QStringLiteral("CREATE UNIQUE INDEX users_by_pupil ON users (U_SurName, U_name, U_class_literal)"),
        // R_row keeps the order attempts were first stored in: updating a row
        // moves it on the server's disk.
        QStringLiteral("CREATE TABLE results ("
                       " R_row BIGINT GENERATED ALWAYS AS IDENTITY,"
                       " U_id INTEGER NOT NULL, R_Glava INTEGER NOT NULL, R_Razv INTEGER NOT NULL,"
                       " R_Test_Num INTEGER NOT NULL,"
                       " R_Last_Res INTEGER, R_Best_Res INTEGER, R_Avg_Res INTEGER, R_Num_Pop INTEGER,"
                       " R_Dop_Inf TEXT)"),
        QStringLiteral("CREATE UNIQUE INDEX results_by_test ON results (U_id, R_Glava, R_Razv, R_Test_Num)"),
        QStringLiteral("CREATE TABLE imported_files ("
                       " fingerprint TEXT PRIMARY KEY, file_name TEXT NOT NULL,"
                       " imported_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
                       " users_added INTEGER NOT NULL, users_merged INTEGER NOT NULL,"
                       " results_added INTEGER NOT NULL, results_merged INTEGER NOT NULL)"),
    };
    // The statements run in array order, so each table exists before its index is created.
    for (const QString &statement : statements)
        connection.exec(statement);
    connection.exec(QStringLiteral("COMMIT"));
}

} // namespace velorix

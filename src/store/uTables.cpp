#include "uTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velorix {

namespace {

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
    Database.SetConnected(true);
}

void CreateUserDatabase(const StoreConfig &config)
{
    QDir().mkpath(QFileInfo(config.databasePath).absolutePath());
    db::TACRDatabase database;
    database.DatabaseFileName = config.databasePath;
    database.CryptoParams.Password = config.databasePassword;
    database.CreateDatabase();
    try {
        createTables(database);
    } catch (...) {
        // Leave no half-made database behind for the start-up check to stumble on.
        database.SetConnected(false);
        QFile::remove(config.databasePath);
        throw;
    }
}

} // namespace velorix

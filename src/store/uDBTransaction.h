#pragma once

#include "StoreConfig.h"
#include "uDBInterface.h"
#include "uDBParser.h"

#include <QList>
#include <QString>

#include <memory>

namespace velorix {

/// The store's entry for one shell command: splits the record string, checks
/// the field count, enciphers the password and calls the database operation.
/// A record with the wrong field count or a field that must be a number and
/// is not fails. Construction opens the database and raises db::EngineError
/// when it cannot; destruction closes it.
///
/// The typed operations are for the commands; the ones with a `reply` pass
/// the store's reply text on, as TDBInt forms it.
class TDBTransaction
{
public:
    explicit TDBTransaction(const StoreConfig &config);
    ~TDBTransaction();

    /// 11 fields: name; patronymic; surname; birth date; login; password; class letter;
    /// sex; (unused); class number; privileges.
    StoreOutcome addUser(const QString &record, qint32 &newId);
    /// 4 fields: surname; name; class letter; password. Or 1 field: the user id.
    StoreOutcome validateUser(const QString &record, UserRecord &user);
    StoreOutcome users(QList<UserSummary> &users);
    /// 1 field: the user id.
    StoreOutcome userResults(const QString &record, QList<TestResult> &results);
    /// 6 fields: chapter; section; test; score; user id; extra information.
    StoreOutcome addTestResult(const QString &record);
    /// 1 field: the user id.
    StoreOutcome deleteUser(const QString &record);
    /// 2 fields: the user id; the new password.
    StoreOutcome setPassword(const QString &record);
    /// See TDBInt::folderOwners().
    StoreOutcome folderOwners(const QString &folder, QList<qint32> &ids);

    void AddUser(const QString &record, QString &reply);
    void ValidateUser(const QString &record, QString &reply);
    void GetUsersData(QString &reply);
    void GetUserResults(const QString &record, QString &reply);
    void AddTestResult(const QString &record, QString &reply);
    void DeleteUser(const QString &record, QString &reply);
    void SetPassword(const QString &record, QString &reply);

private:
    QString encipher(const QString &password) const;

    QString m_cipherKey;
    std::unique_ptr<TDBInt> m_store;
    std::unique_ptr<TDBParser> m_parser;
};

} // namespace velorix

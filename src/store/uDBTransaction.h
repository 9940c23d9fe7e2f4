#pragma once

#include "StoreConfig.h"
#include "uDBInterface.h"
#include "uDBParser.h"

#include <QString>

#include <memory>

namespace velorix {

/// The store's entry for one shell command: splits the record string, checks
/// the field count, enciphers the password and calls the database operation,
/// passing its reply on unchanged. Construction opens the database and raises
/// db::EngineError when it cannot; destruction closes it.
class TDBTransaction
{
public:
    explicit TDBTransaction(const StoreConfig &config);
    ~TDBTransaction();

    /// 11 fields: name; patronymic; surname; birth date; login; password; class letter;
    /// sex; (unused); class number; privileges.
    void AddUser(const QString &record, QString &reply);
    /// 4 fields: surname; name; class letter; password. Or 1 field: the user id.
    void ValidateUser(const QString &record, QString &reply);
    void GetUsersData(QString &reply);
    /// 1 field: the user id.
    void GetUserResults(const QString &record, QString &reply);
    /// 6 fields: chapter; section; test; score; user id; extra information.
    void AddTestResult(const QString &record, QString &reply);
    /// 1 field: the user id.
    void DeleteUser(const QString &record, QString &reply);
    /// 2 fields: the user id; the new password.
    void SetPassword(const QString &record, QString &reply);

private:
    QString encipher(const QString &password) const;

    QString m_cipherKey;
    std::unique_ptr<TDBInt> m_store;
    std::unique_ptr<TDBParser> m_parser;
};

} // namespace velorix

#pragma once

#include "StoreConfig.h"
#include "uTables.h"

#include <QString>

#include <memory>

namespace velorix {

/// The user and result operations on the database. Construction opens the
/// database (raising db::EngineError when it cannot); every operation answers
/// in `reply` with a data string, the empty text (done), "nil" (nothing found),
/// "isalready" (registered already) or "false" (any failure) and never raises.
/// Passwords arrive and are stored enciphered. Every value reaches its
/// statement as a bound parameter.
class TDBInt
{
public:
    explicit TDBInt(const StoreConfig &config);
    ~TDBInt();

    /// Registers a user: the new id, "isalready" or "false".
    void AddUser(const QString &name, const QString &patronymic, const QString &surname,
                 const QString &birthDate, const QString &login, const QString &password,
                 const QString &classLetter, const QString &sex, qint32 classNumber,
                 qint32 privileges, QString &reply);
    /// The user record string of the last matching row, "nil" or "false". A
    /// privileged user matches with any class letter.
    void ValidateUser(const QString &surname, const QString &name, const QString &classLetter,
                      const QString &password, QString &reply);
    /// The user record string for the decimal id `id`, "nil" or "false".
    void GetUserById(const QString &id, QString &reply);
    /// The user list string, "nil" or "false".
    void GetUsersData(QString &reply);
    /// Deletes the user and his results in one transaction.
    void DeleteUser(qint32 id, QString &reply);
    void SetPassword(qint32 id, const QString &password, QString &reply);
    /// Folds one attempt into the user's row for the test.
    void AddTestResult(qint32 chapter, qint32 section, qint32 test, qint32 score,
                       const QString &userId, const QString &extra, QString &reply);
    /// The results list string of the user, "nil" or "false".
    void GetUserResults(const QString &userId, QString &reply);

    /// The data module, for the integrity check.
    TDM &dataModule() { return *m_dm; }

private:
    std::unique_ptr<TDM> m_dm;
};

} // namespace velorix

#pragma once

#include "StoreConfig.h"
#include "StoreEngine.h"
#include "StoreResults.h"
#include "uTables.h"

#include <QList>
#include <QString>

#include <memory>

namespace velorix {

/// The user and result operations on the database, on either engine.
/// Construction opens a database file (raising db::EngineError when it
/// cannot); a server is reached by the first operation. No operation raises.
///
/// Each operation comes twice: typed, answering a StoreOutcome and filling
/// its results, and as the protocol speaks, answering in `reply` with a data
/// string, the empty text (done), "nil" (nothing found), "isalready"
/// (registered already) or "false" (any failure). Passwords arrive and are
/// stored enciphered. Every value reaches its statement as a bound parameter.
class TDBInt
{
public:
    explicit TDBInt(const StoreConfig &config);
    ~TDBInt();

    /// Registers a user and sets `newId`. AlreadyRegistered when a stored user
    /// has the same name, surname and class letter, or the same personal
    /// folder (personalFolderName()).
    StoreOutcome addUser(const QString &name, const QString &patronymic, const QString &surname,
                         const QString &birthDate, const QString &login, const QString &password,
                         const QString &classLetter, const QString &sex, qint32 classNumber,
                         qint32 privileges, qint32 &newId);
    /// The last matching row. A privileged user matches with any class letter.
    StoreOutcome findUser(const QString &surname, const QString &name, const QString &classLetter,
                          const QString &password, UserRecord &user);
    /// The user with the decimal id `id`; Failure when it is not a number.
    StoreOutcome userById(const QString &id, UserRecord &user);
    StoreOutcome users(QList<UserSummary> &users);
    /// Deletes the user and his results in one transaction; Done also when
    /// there was no such user.
    StoreOutcome deleteUser(qint32 id);
    StoreOutcome setPassword(qint32 id, const QString &password);
    /// Folds one attempt into the user's row for the test.
    StoreOutcome addTestResult(qint32 chapter, qint32 section, qint32 test, qint32 score,
                               const QString &userId, const QString &extra);
    StoreOutcome userResults(const QString &userId, QList<TestResult> &results);
    /// The ids of the stored users whose personal folder is `folder`, compared
    /// exactly, as the file system compares names.
    StoreOutcome folderOwners(const QString &folder, QList<qint32> &ids);

    /// The id, "isalready" or "false".
    void AddUser(const QString &name, const QString &patronymic, const QString &surname,
                 const QString &birthDate, const QString &login, const QString &password,
                 const QString &classLetter, const QString &sex, qint32 classNumber,
                 qint32 privileges, QString &reply);
    /// The user record string, "nil" or "false".
    void ValidateUser(const QString &surname, const QString &name, const QString &classLetter,
                      const QString &password, QString &reply);
    /// The user record string, "nil" or "false".
    void GetUserById(const QString &id, QString &reply);
    /// The user list string, "nil" or "false".
    void GetUsersData(QString &reply);
    void DeleteUser(qint32 id, QString &reply);
    void SetPassword(qint32 id, const QString &password, QString &reply);
    void AddTestResult(qint32 chapter, qint32 section, qint32 test, qint32 score,
                       const QString &userId, const QString &extra, QString &reply);
    /// The results list string of the user, "nil" or "false".
    void GetUserResults(const QString &userId, QString &reply);

    /// The engine beneath the operations.
    StoreEngine &engine() { return *m_engine; }
    /// The embedded file's components; raises db::EngineError on a server.
    TDM &dataModule();

private:
    std::unique_ptr<StoreEngine> m_engine;
};

} // namespace velorix

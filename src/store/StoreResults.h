#pragma once

#include <QList>
#include <QString>

namespace velorix {

/// How a store operation ended.
enum class StoreOutcome {
    Done,
    NothingFound,
    AlreadyRegistered,
    Failure,
};

/// One row of the users table, each field as the database gives it as text,
/// the id excepted.
struct UserRecord
{
    qint32 id = 0;
    QString name;
    QString patronymic;
    QString surname;
    QString birthDate;
    QString sex;
    QString login;
    /// Enciphered, as stored.
    QString password;
    QString classNumber;
    QString classLetter;
    QString lastEnterDate;
    QString passwordRemembered;
    QString lastTestId;
    QString privileges;

    /// A privileged user belongs to no class.
    bool privileged() const { return privileges == QLatin1String("1"); }
};

/// One entry of the user list.
struct UserSummary
{
    QString name;
    QString surname;
    QString classLetter;
    QString id;
};

/// One row of a user's results.
struct TestResult
{
    QString chapter;
    QString section;
    QString test;
    QString last;
    QString best;
    QString average;
    QString attempts;
    QString extra;
};

/// The store's reply text for `outcome`: `doneText` when done, otherwise
/// "nil", "isalready" or "false".
QString outcomeText(StoreOutcome outcome, const QString &doneText = QString());

/// The user record string the course shell reads: the 14 fields in table
/// order joined by ";".
QString userRecordText(const UserRecord &user);
/// Entries "name,surname,letter,id" joined by ";".
QString userListText(const QList<UserSummary> &users);
/// Rows "chapter/section/test/last/best/average/attempts/extra" joined by ";".
QString resultListText(const QList<TestResult> &results);

/// numerator / denominator rounded half to even (denominator > 0): how every
/// stored average is rounded.
qint32 roundedQuotient(qint64 numerator, qint64 denominator);

/// The user's personal folder below the personal folders' root, "/"
/// separated: "<class number><class letter>/<surname> <name>", or
/// "<surname> <name>" for a privileged user or one without a class.
QString personalFolderName(const UserRecord &user);

} // namespace velorix

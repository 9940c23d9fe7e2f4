/*
 * Turns store outcomes and records into the reply texts the course shell reads, rounds averages
 * half to even, and derives a user's personal folder path. Each function stands alone; the
 * formatters join fields in a fixed order with ';', ',' or '/'.
 */
#include "StoreResults.h"

#include <QStringList>

namespace velorix {

QString outcomeText(StoreOutcome outcome, const QString &doneText)
{
    // Failure, and any value outside the four listed, leaves the switch and reaches the final
    // "false".
    switch (outcome) {
    case StoreOutcome::Done:
        return doneText;
    case StoreOutcome::NothingFound:
        return QStringLiteral("nil");
    case StoreOutcome::AlreadyRegistered:
        return QStringLiteral("isalready");
    case StoreOutcome::Failure:
        break;
    }
    return QStringLiteral("false");
}

QString userRecordText(const UserRecord &user)
{
    return QStringList{QString::number(user.id), user.name, user.patronymic, user.surname,
                       user.birthDate, user.sex, user.login, user.password, user.classNumber,
                       user.classLetter, user.lastEnterDate, user.passwordRemembered,
                       user.lastTestId, user.privileges}
        .join(QLatin1Char(';'));
}

QString userListText(const QList<UserSummary> &users)
{
    QStringList rows;
    rows.reserve(users.size());
    for (const UserSummary &user : users)
        rows << QStringList{user.name, user.surname, user.classLetter, user.id}.join(QLatin1Char(','));
    return rows.join(QLatin1Char(';'));
}

QString resultListText(const QList<TestResult> &results)
{
    QStringList rows;
    rows.reserve(results.size());
    for (const TestResult &r : results) {
        rows << QStringList{r.chapter, r.section, r.test, r.last, r.best, r.average, r.attempts, r.extra}
                    .join(QLatin1Char('/'));
    }
    return rows.join(QLatin1Char(';'));
}

qint32 roundedQuotient(qint64 numerator, qint64 denominator)
{
    // Division truncates toward zero, so a negative remainder is moved into 0..denominator-1 and
    // the quotient lowered to match: -7 / 2 gives quotient -3 and remainder -1, corrected to -4
    // and 1.
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    if (remainder < 0) {
        remainder += denominator;
        --quotient;
    }
    const qint64 twice = 2 * remainder;
    // Above half rounds up; exactly half rounds up only from an odd quotient. For 7 / 2 the
    // quotient is 3, remainder 1, twice 2 equals 2, and 3 is odd, so the result is 4. For -7 / 2
    // the quotient stays at the even -4.
    if (twice > denominator || (twice == denominator && (quotient & 1)))
        ++quotient;
    return qint32(quotient);
}

QString personalFolderName(const UserRecord &user)
{
    const QString pupil = user.surname + QLatin1Char(' ') + user.name;
    const QString classFolder = user.classNumber + user.classLetter;
    // Both class parts empty means no class folder; a privileged user gets none even with class
    // fields set.
    if (user.privileged() || classFolder.isEmpty())
        return pupil;
    return classFolder + QLatin1Char('/') + pupil;
}

} // namespace velorix

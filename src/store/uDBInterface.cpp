#include "uDBInterface.h"

#include <EngineError.h>
#include <IntegerText.h>

#include <QDate>
#include <QLocale>

#include <functional>
#include <limits>

namespace velorix {

namespace {

UserRecord userOf(const db::TACRQuery &query)
{
    UserRecord user;
    user.id = query.FieldAsInteger(QStringLiteral("U_id"));
    user.name = query.FieldAsString(QStringLiteral("U_name"));
    user.patronymic = query.FieldAsString(QStringLiteral("U_Father_Name"));
    user.surname = query.FieldAsString(QStringLiteral("U_SurName"));
    user.birthDate = query.FieldAsString(QStringLiteral("U_Birth_date"));
    user.sex = query.FieldAsString(QStringLiteral("U_sex"));
    user.login = query.FieldAsString(QStringLiteral("U_login"));
    user.password = query.FieldAsString(QStringLiteral("U_password"));
    user.classNumber = query.FieldAsString(QStringLiteral("U_class_numb"));
    user.classLetter = query.FieldAsString(QStringLiteral("U_class_literal"));
    user.lastEnterDate = query.FieldAsString(QStringLiteral("U_last_enter_date"));
    user.passwordRemembered = query.FieldAsString(QStringLiteral("U_is_passwd_remem"));
    user.lastTestId = query.FieldAsString(QStringLiteral("U_last_test_id"));
    user.privileges = query.FieldAsString(QStringLiteral("U_Privileges"));
    return user;
}

// A privileged user belongs to no class, so any letter lets him in.
bool qualifies(const db::TACRQuery &query, const QString &classLetter)
{
    return query.FieldAsString(QStringLiteral("U_Privileges")) == QLatin1String("1")
           || query.FieldAsString(QStringLiteral("U_class_literal")) == classLetter;
}

qint32 requireId(const QString &id)
{
    const std::optional<qint32> value = toInt32(id);
    if (!value)
        throw db::EngineError(QStringLiteral("The user id is not a number."));
    return *value;
}

// Round half to even of numerator / denominator (denominator > 0).
qint32 roundedQuotient(qint64 numerator, qint64 denominator)
{
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    if (remainder < 0) {
        remainder += denominator;
        --quotient;
    }
    const qint64 twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && (quotient & 1)))
        ++quotient;
    return qint32(quotient);
}

// The reading pattern: runs the query; no rows is NothingFound; otherwise
// `visit` is called on each row; any error is Failure.
StoreOutcome readRows(db::TACRQuery &query, const std::function<void(const db::TACRQuery &)> &visit)
{
    try {
        query.Open();
        const bool empty = query.RecordCount() == 0;
        for (query.First(); !query.Eof(); query.Next())
            visit(query);
        query.Close();
        return empty ? StoreOutcome::NothingFound : StoreOutcome::Done;
    } catch (const std::exception &) {
        query.Close();
        return StoreOutcome::Failure;
    }
}

// The changing pattern: `change` runs inside a transaction that is committed
// on success and rolled back on any error, which is Failure.
StoreOutcome changeRows(TDM &dm, const std::function<void()> &change)
{
    StoreOutcome outcome = StoreOutcome::Done;
    try {
        dm.Database.StartTransaction();
        change();
        dm.Database.Commit(true);
    } catch (const std::exception &) {
        if (dm.Database.InTransaction()) {
            try {
                dm.Database.Rollback();
            } catch (const std::exception &) {
                // Closing the connection rolls back what is left.
            }
        }
        outcome = StoreOutcome::Failure;
    }
    dm.Query.Close();
    dm.Table.Close();
    return outcome;
}

} // namespace

TDBInt::TDBInt(const StoreConfig &config)
    : m_dm(std::make_unique<TDM>(config))
{
}

TDBInt::~TDBInt() = default;

StoreOutcome TDBInt::addUser(const QString &name, const QString &patronymic, const QString &surname,
                             const QString &birthDate, const QString &login, const QString &password,
                             const QString &classLetter, const QString &sex, qint32 classNumber,
                             qint32 privileges, qint32 &newId)
{
    UserRecord candidate;
    candidate.name = name;
    candidate.surname = surname;
    candidate.classNumber = QString::number(classNumber);
    candidate.classLetter = classLetter;
    candidate.privileges = QString::number(privileges);
    // Two users whose names split differently between surname and name can
    // land in one folder; the second would write into the first one's files.
    const QString folder = personalFolderName(candidate);

    db::TACRQuery &query = m_dm->Query;
    try {
        query.ClearStatement();
        query.SQL << QStringLiteral("SELECT * FROM `users`");
        query.Open();
        bool already = false;
        for (query.First(); !query.Eof() && !already; query.Next()) {
            const UserRecord stored = userOf(query);
            already = (stored.name == name && stored.surname == surname
                       && stored.classLetter == classLetter)
                      || personalFolderName(stored) == folder;
        }
        query.Close();
        if (already)
            return StoreOutcome::AlreadyRegistered;
    } catch (const std::exception &) {
        query.Close();
        return StoreOutcome::Failure;
    }

    db::TACRTable &table = m_dm->Table;
    qint32 id = 0;
    const StoreOutcome outcome = changeRows(*m_dm, [&] {
        table.SetTableName(QStringLiteral("users"));
        table.Open();
        table.Last();
        const qint32 last = table.FieldAsInteger(QStringLiteral("U_id"));
        if (last == std::numeric_limits<qint32>::max())
            throw db::EngineError(QStringLiteral("No user id is left."));
        id = last + 1;
        table.Insert();
        table.SetFieldInteger(QStringLiteral("U_id"), id);
        table.SetFieldString(QStringLiteral("U_name"), name);
        table.SetFieldString(QStringLiteral("U_Father_Name"), patronymic);
        table.SetFieldString(QStringLiteral("U_SurName"), surname);
        table.SetFieldString(QStringLiteral("U_Birth_date"), birthDate);
        table.SetFieldString(QStringLiteral("U_sex"), sex);
        table.SetFieldString(QStringLiteral("U_login"), login);
        table.SetFieldString(QStringLiteral("U_password"), password);
        table.SetFieldInteger(QStringLiteral("U_class_numb"), classNumber);
        table.SetFieldString(QStringLiteral("U_class_literal"), classLetter);
        table.SetFieldString(QStringLiteral("U_last_enter_date"),
                             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
        table.SetFieldBoolean(QStringLiteral("U_is_passwd_remem"), false);
        table.SetFieldInteger(QStringLiteral("U_last_test_id"), 0);
        table.SetFieldInteger(QStringLiteral("U_Privileges"), privileges);
        table.Post();
        table.Close();
    });
    if (outcome == StoreOutcome::Done)
        newId = id;
    return outcome;
}

StoreOutcome TDBInt::findUser(const QString &surname, const QString &name, const QString &classLetter,
                              const QString &password, UserRecord &user)
{
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT * FROM `users` WHERE U_SurName = :surname AND U_name = :name"
                                " AND U_password = :password");
    query.SetParam(QStringLiteral("surname"), surname);
    query.SetParam(QStringLiteral("name"), name);
    query.SetParam(QStringLiteral("password"), password);
    bool found = false;
    const StoreOutcome outcome = readRows(query, [&](const db::TACRQuery &row) {
        if (qualifies(row, classLetter)) {
            user = userOf(row);
            found = true;
        }
    });
    if (outcome == StoreOutcome::Done && !found)
        return StoreOutcome::NothingFound;
    return outcome;
}

StoreOutcome TDBInt::userById(const QString &id, UserRecord &user)
{
    const std::optional<qint32> value = toInt32(id);
    if (!value)
        return StoreOutcome::Failure;
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT * FROM `users` WHERE U_id = :id");
    query.SetParam(QStringLiteral("id"), *value);
    return readRows(query, [&](const db::TACRQuery &row) { user = userOf(row); });
}

StoreOutcome TDBInt::users(QList<UserSummary> &users)
{
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT U_name, U_SurName, U_class_literal, U_id FROM `users`");
    return readRows(query, [&](const db::TACRQuery &row) {
        users.append({row.FieldAsString(0), row.FieldAsString(1), row.FieldAsString(2), row.FieldAsString(3)});
    });
}

StoreOutcome TDBInt::deleteUser(qint32 id)
{
    db::TACRQuery &query = m_dm->Query;
    return changeRows(*m_dm, [&] {
        query.ClearStatement();
        query.SQL << QStringLiteral("DELETE FROM `results` WHERE U_id = :id");
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSQL();
        query.ClearStatement();
        query.SQL << QStringLiteral("DELETE FROM `users` WHERE U_id = :id");
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSQL();
    });
}

StoreOutcome TDBInt::setPassword(qint32 id, const QString &password)
{
    db::TACRQuery &query = m_dm->Query;
    return changeRows(*m_dm, [&] {
        query.ClearStatement();
        query.SQL << QStringLiteral("UPDATE `users` SET U_password=:password WHERE U_id = :id;");
        query.SetParam(QStringLiteral("password"), password);
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSQL();
    });
}

StoreOutcome TDBInt::addTestResult(qint32 chapter, qint32 section, qint32 test, qint32 score,
                                   const QString &userId, const QString &extra)
{
    db::TACRQuery &query = m_dm->Query;
    const auto bindTest = [&](qint32 id) {
        query.SetParam(QStringLiteral("id"), id);
        query.SetParam(QStringLiteral("chapter"), chapter);
        query.SetParam(QStringLiteral("section"), section);
        query.SetParam(QStringLiteral("test"), test);
    };
    const QString where = QStringLiteral(" WHERE U_id =:id AND R_Glava = :chapter AND R_Razv = :section"
                                         " AND R_Test_Num = :test");
    qint32 id = 0;
    bool firstAttempt = false;
    try {
        id = requireId(userId);
        query.ClearStatement();
        query.SQL << QStringLiteral("SELECT * FROM `results`") + where;
        bindTest(id);
        query.Open();
        firstAttempt = query.RecordCount() == 0;
    } catch (const std::exception &) {
        query.Close();
        return StoreOutcome::Failure;
    }

    if (firstAttempt) {
        db::TACRTable &table = m_dm->Table;
        return changeRows(*m_dm, [&] {
            table.SetTableName(QStringLiteral("results"));
            table.Open();
            table.Insert();
            table.SetFieldInteger(QStringLiteral("U_id"), id);
            table.SetFieldInteger(QStringLiteral("R_Glava"), chapter);
            table.SetFieldInteger(QStringLiteral("R_Razv"), section);
            table.SetFieldInteger(QStringLiteral("R_Test_Num"), test);
            table.SetFieldInteger(QStringLiteral("R_Last_Res"), score);
            table.SetFieldInteger(QStringLiteral("R_Best_Res"), score);
            table.SetFieldInteger(QStringLiteral("R_Avg_Res"), score);
            table.SetFieldInteger(QStringLiteral("R_Num_Pop"), 1);
            table.SetFieldString(QStringLiteral("R_Dop_Inf"), extra);
            table.Post();
            table.Close();
        });
    }

    return changeRows(*m_dm, [&] {
        query.First();
        qint32 best = query.FieldAsInteger(QStringLiteral("R_Best_Res"));
        const qint32 attempts = query.FieldAsInteger(QStringLiteral("R_Num_Pop"));
        const qint32 average = query.FieldAsInteger(QStringLiteral("R_Avg_Res"));
        qint32 product = 0;
        qint32 sum = 0;
        qint32 newAttempts = 0;
        // The running sum is 32-bit, as the stored statistics are.
        if (__builtin_mul_overflow(average, attempts, &product)
            || __builtin_add_overflow(product, score, &sum)
            || __builtin_add_overflow(attempts, 1, &newAttempts) || newAttempts <= 0)
            throw db::EngineError(QStringLiteral("The average overflows."));
        const qint32 newAverage = roundedQuotient(sum, newAttempts);
        if (best < score)
            best = score;
        query.ClearStatement();
        query.SQL << QStringLiteral("UPDATE `results` SET R_Num_Pop = :attempts, R_Best_Res = :best,"
                                    " R_Last_Res = :score, R_Dop_Inf = :extra, R_Avg_Res = :average")
                         + where;
        query.SetParam(QStringLiteral("attempts"), newAttempts);
        query.SetParam(QStringLiteral("best"), best);
        query.SetParam(QStringLiteral("score"), score);
        query.SetParam(QStringLiteral("extra"), extra);
        query.SetParam(QStringLiteral("average"), newAverage);
        bindTest(id);
        query.ExecSQL();
    });
}

StoreOutcome TDBInt::userResults(const QString &userId, QList<TestResult> &results)
{
    const std::optional<qint32> id = toInt32(userId);
    if (!id)
        return StoreOutcome::Failure;
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT * FROM `results` WHERE U_id = :id");
    query.SetParam(QStringLiteral("id"), *id);
    return readRows(query, [&](const db::TACRQuery &row) {
        results.append({row.FieldAsString(QStringLiteral("R_Glava")),
                        row.FieldAsString(QStringLiteral("R_Razv")),
                        row.FieldAsString(QStringLiteral("R_Test_Num")),
                        row.FieldAsString(QStringLiteral("R_Last_Res")),
                        row.FieldAsString(QStringLiteral("R_Best_Res")),
                        row.FieldAsString(QStringLiteral("R_Avg_Res")),
                        row.FieldAsString(QStringLiteral("R_Num_Pop")),
                        row.FieldAsString(QStringLiteral("R_Dop_Inf"))});
    });
}

StoreOutcome TDBInt::folderOwners(const QString &folder, QList<qint32> &ids)
{
    db::TACRQuery &query = m_dm->Query;
    query.ClearStatement();
    query.SQL << QStringLiteral("SELECT * FROM `users`");
    const StoreOutcome outcome = readRows(query, [&](const db::TACRQuery &row) {
        const UserRecord user = userOf(row);
        if (personalFolderName(user) == folder)
            ids << user.id;
    });
    if (outcome == StoreOutcome::Done && ids.isEmpty())
        return StoreOutcome::NothingFound;
    return outcome;
}

void TDBInt::AddUser(const QString &name, const QString &patronymic, const QString &surname,
                     const QString &birthDate, const QString &login, const QString &password,
                     const QString &classLetter, const QString &sex, qint32 classNumber,
                     qint32 privileges, QString &reply)
{
    qint32 id = 0;
    const StoreOutcome outcome = addUser(name, patronymic, surname, birthDate, login, password,
                                         classLetter, sex, classNumber, privileges, id);
    reply = outcomeText(outcome, QString::number(id));
}

void TDBInt::ValidateUser(const QString &surname, const QString &name, const QString &classLetter,
                          const QString &password, QString &reply)
{
    UserRecord user;
    const StoreOutcome outcome = findUser(surname, name, classLetter, password, user);
    reply = outcomeText(outcome, userRecordText(user));
}

void TDBInt::GetUserById(const QString &id, QString &reply)
{
    UserRecord user;
    const StoreOutcome outcome = userById(id, user);
    reply = outcomeText(outcome, userRecordText(user));
}

void TDBInt::GetUsersData(QString &reply)
{
    QList<UserSummary> list;
    const StoreOutcome outcome = users(list);
    reply = outcomeText(outcome, userListText(list));
}

void TDBInt::DeleteUser(qint32 id, QString &reply)
{
    reply = outcomeText(deleteUser(id));
}

void TDBInt::SetPassword(qint32 id, const QString &password, QString &reply)
{
    reply = outcomeText(setPassword(id, password));
}

void TDBInt::AddTestResult(qint32 chapter, qint32 section, qint32 test, qint32 score,
                           const QString &userId, const QString &extra, QString &reply)
{
    reply = outcomeText(addTestResult(chapter, section, test, score, userId, extra));
}

void TDBInt::GetUserResults(const QString &userId, QString &reply)
{
    QList<TestResult> list;
    const StoreOutcome outcome = userResults(userId, list);
    reply = outcomeText(outcome, resultListText(list));
}

} // namespace velorix

/*
 * TDBInt wraps one StoreEngine, opened from the configuration at construction, and runs the user
 * and result operations on it. Each lower-case method returns a StoreOutcome and fills its
 * out-parameters. Each capitalised method calls one of them and turns the outcome into reply text
 * with outcomeText and the StoreResults formatters. Reads go through readRows and writes through
 * changeRows, both of which turn any std::exception into Failure. Users are keyed by U_id; results
 * by user id, chapter, section and test.
 */
#include "uDBInterface.h"

#include <EngineError.h>
#include <IntegerText.h>

#include <QDate>
#include <QLocale>

#include <functional>
#include <limits>

namespace velorix {

namespace {

UserRecord userOf(const StoreRows &rows, int r)
{
    UserRecord user;
    // Every column is read by name, so the select's column order does not matter; the id is the
    // only field read as an integer.
    user.id = rows.integer(r, QStringLiteral("U_id"));
    user.name = rows.text(r, QStringLiteral("U_name"));
    user.patronymic = rows.text(r, QStringLiteral("U_Father_Name"));
    user.surname = rows.text(r, QStringLiteral("U_SurName"));
    user.birthDate = rows.text(r, QStringLiteral("U_Birth_date"));
    user.sex = rows.text(r, QStringLiteral("U_sex"));
    user.login = rows.text(r, QStringLiteral("U_login"));
    user.password = rows.text(r, QStringLiteral("U_password"));
    user.classNumber = rows.text(r, QStringLiteral("U_class_numb"));
    user.classLetter = rows.text(r, QStringLiteral("U_class_literal"));
    user.lastEnterDate = rows.text(r, QStringLiteral("U_last_enter_date"));
    user.passwordRemembered = rows.text(r, QStringLiteral("U_is_passwd_remem"));
    user.lastTestId = rows.text(r, QStringLiteral("U_last_test_id"));
    user.privileges = rows.text(r, QStringLiteral("U_Privileges"));
    return user;
}

// A privileged user belongs to no class, so any letter lets him in.
bool qualifies(const UserRecord &user, const QString &classLetter)
{
    return user.privileged() || user.classLetter == classLetter;
}

// The reading pattern: runs the select; no rows is NothingFound; otherwise
// `visit` is called on each row; any error is Failure.
StoreOutcome readRows(StoreEngine &engine, const QString &sql, const StoreParams &params,
                      const std::function<void(const StoreRows &, int)> &visit)
{
    try {
        const StoreRows rows = engine.select(sql, params);
        // An exception thrown by visit is caught as well, so a caller's out-parameters may be
        // partly filled when Failure comes back.
        for (int r = 0; r < rows.count(); ++r)
            visit(rows, r);
        return rows.count() == 0 ? StoreOutcome::NothingFound : StoreOutcome::Done;
    } catch (const std::exception &) {
        return StoreOutcome::Failure;
    }
}

// The changing pattern: `change` runs as one transaction, committed on
// success and rolled back on any error, which is Failure.
StoreOutcome changeRows(StoreEngine &engine, StoreEngine::Isolation isolation,
                        const std::function<void()> &change)
{
    try {
        engine.transaction(isolation, change);
        return StoreOutcome::Done;
    } catch (const std::exception &) {
        return StoreOutcome::Failure;
    }
}

} // namespace

TDBInt::TDBInt(const StoreConfig &config)
    : m_engine(openStoreEngine(config))
{
}

TDBInt::~TDBInt() = default;

TDM &TDBInt::dataModule()
{
    TDM *dm = m_engine->fileDataModule();
    // A server-backed engine has no file data module, so this throws rather than dereference null.
    if (!dm)
        throw db::EngineError(QStringLiteral("The store is on a server, not in a file."));
    return *dm;
}

StoreOutcome TDBInt::addUser(const QString &name, const QString &patronymic, const QString &surname,
                             const QString &birthDate, const QString &login, const QString &password,
                             const QString &classLetter, const QString &sex, qint32 classNumber,
                             qint32 privileges, qint32 &newId)
{
    // Only the fields personalFolderName reads are set; the candidate exists just to compute the
    // folder the new user would get.
    UserRecord candidate;
    candidate.name = name;
    candidate.surname = surname;
    candidate.classNumber = QString::number(classNumber);
    candidate.classLetter = classLetter;
    candidate.privileges = QString::number(privileges);
    // Two users whose names split differently between surname and name can
    // land in one folder; the second would write into the first one's files.
    const QString folder = personalFolderName(candidate);

    // The check and the insert are one serializable transaction: of two hosts
    // registering the same pupil at once, the second sees the first's row.
    bool already = false;
    qint32 id = 0;
    const StoreOutcome outcome = changeRows(*m_engine, StoreEngine::Isolation::Serializable, [&] {
        // Cleared inside the change, so the flag reflects only the last run of it.
        already = false;
        const StoreRows rows = m_engine->select(QStringLiteral("SELECT * FROM users"));
        // Scans the whole users table and stops at the first clash: the same name, surname and
        // class letter, or the same personal folder. A privileged candidate and a privileged
        // stored user with the same surname and name clash through the folder whatever their class
        // fields.
        for (int r = 0; r < rows.count() && !already; ++r) {
            const UserRecord stored = userOf(rows, r);
            already = (stored.name == name && stored.surname == surname
                       && stored.classLetter == classLetter)
                      || personalFolderName(stored) == folder;
        }
        if (already)
            return;
        // A new id is one above the highest stored id. At the largest qint32 the throw rolls the
        // transaction back and the call ends in Failure.
        const qint32 last = m_engine->highestUserId();
        if (last == std::numeric_limits<qint32>::max())
            throw db::EngineError(QStringLiteral("No user id is left."));
        id = last + 1;
        // The entry date is stored as the host's current date in its system locale's short format.
        // The remembered-password flag starts false and the last test id starts at 0.
        m_engine->insert(QStringLiteral("users"), {
            {QStringLiteral("U_id"), id},
            {QStringLiteral("U_name"), name},
            {QStringLiteral("U_Father_Name"), patronymic},
            {QStringLiteral("U_SurName"), surname},
            {QStringLiteral("U_Birth_date"), birthDate},
            {QStringLiteral("U_sex"), sex},
            {QStringLiteral("U_login"), login},
            {QStringLiteral("U_password"), password},
            {QStringLiteral("U_class_numb"), classNumber},
            {QStringLiteral("U_class_literal"), classLetter},
            {QStringLiteral("U_last_enter_date"),
             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)},
            {QStringLiteral("U_is_passwd_remem"), false},
            {QStringLiteral("U_last_test_id"), 0},
            {QStringLiteral("U_Privileges"), privileges},
        });
    });
    // A failed transaction takes precedence over the duplicate flag; newId is written only when a
    // user was inserted.
    if (outcome != StoreOutcome::Done)
        return outcome;
    if (already)
        return StoreOutcome::AlreadyRegistered;
    newId = id;
    return outcome;
}

StoreOutcome TDBInt::findUser(const QString &surname, const QString &name, const QString &classLetter,
                              const QString &password, UserRecord &user)
{
    bool found = false;
    const StoreOutcome outcome = readRows(
        *m_engine,
        QStringLiteral("SELECT * FROM users WHERE U_SurName = :surname AND U_name = :name"
                       " AND U_password = :password ORDER BY ")
            + m_engine->additionOrder(QStringLiteral("users")),
        {{QStringLiteral("surname"), surname}, {QStringLiteral("name"), name},
         {QStringLiteral("password"), password}},
        [&](const StoreRows &rows, int r) {
            const UserRecord candidate = userOf(rows, r);
            // Surname, name and password are matched in SQL, while the class letter is checked
            // here so privileged users pass with any letter. Each qualifying row overwrites the
            // previous one, so the last in addition order is returned.
            if (qualifies(candidate, classLetter)) {
                user = candidate;
                found = true;
            }
        });
    // Rows that matched in SQL but failed the class check still end in NothingFound.
    if (outcome == StoreOutcome::Done && !found)
        return StoreOutcome::NothingFound;
    return outcome;
}

StoreOutcome TDBInt::userById(const QString &id, UserRecord &user)
{
    // An id that is not a 32-bit integer fails without a query.
    const std::optional<qint32> value = toInt32(id);
    if (!value)
        return StoreOutcome::Failure;
    // If several rows share the id, the last one read is kept.
    return readRows(*m_engine, QStringLiteral("SELECT * FROM users WHERE U_id = :id"),
                    {{QStringLiteral("id"), *value}},
                    [&](const StoreRows &rows, int r) { user = userOf(rows, r); });
}

StoreOutcome TDBInt::users(QList<UserSummary> &users)
{
    return readRows(*m_engine,
                    QStringLiteral("SELECT U_name, U_SurName, U_class_literal, U_id FROM users ORDER BY ")
                        + m_engine->additionOrder(QStringLiteral("users")),
                    {}, [&](const StoreRows &rows, int r) {
                        // Columns are read by position, in the select's order; the id stays text.
                        users.append({rows.text(r, 0), rows.text(r, 1), rows.text(r, 2), rows.text(r, 3)});
                    });
}

StoreOutcome TDBInt::deleteUser(qint32 id)
{
    // Results are deleted in the same transaction as the user's row. The call returns Done even
    // when no row has the id.
    return changeRows(*m_engine, StoreEngine::Isolation::RowLocks, [&] {
        m_engine->execute(QStringLiteral("DELETE FROM results WHERE U_id = :id"), {{QStringLiteral("id"), id}});
        m_engine->execute(QStringLiteral("DELETE FROM users WHERE U_id = :id"), {{QStringLiteral("id"), id}});
    });
}

StoreOutcome TDBInt::setPassword(qint32 id, const QString &password)
{
    // The password is stored as given, and an id with no row still ends in Done.
    return changeRows(*m_engine, StoreEngine::Isolation::RowLocks, [&] {
        m_engine->execute(QStringLiteral("UPDATE users SET U_password=:password WHERE U_id = :id"),
                          {{QStringLiteral("password"), password}, {QStringLiteral("id"), id}});
    });
}

StoreOutcome TDBInt::addTestResult(qint32 chapter, qint32 section, qint32 test, qint32 score,
                                   const QString &userId, const QString &extra)
{
    const std::optional<qint32> id = toInt32(userId);
    if (!id)
        return StoreOutcome::Failure;
    const QString where = QStringLiteral(" WHERE U_id =:id AND R_Glava = :chapter AND R_Razv = :section"
                                         " AND R_Test_Num = :test");
    const StoreParams testParams = {{QStringLiteral("id"), *id},
                                    {QStringLiteral("chapter"), chapter},
                                    {QStringLiteral("section"), section},
                                    {QStringLiteral("test"), test}};
    // The row is read locked and written back in one transaction, so attempts
    // stored by two hosts at once both count.
    return changeRows(*m_engine, StoreEngine::Isolation::RowLocks, [&] {
        // Rows come in addition order, and only the first one feeds the new statistics.
        const StoreRows rows = m_engine->select(
            QStringLiteral("SELECT * FROM results") + where + QStringLiteral(" ORDER BY ")
                + m_engine->additionOrder(QStringLiteral("results")) + m_engine->rowLock(),
            testParams);
        // A first attempt stores the score as last, best and average, with one attempt.
        if (rows.count() == 0) {
            m_engine->insert(QStringLiteral("results"), {
                {QStringLiteral("U_id"), *id},
                {QStringLiteral("R_Glava"), chapter},
                {QStringLiteral("R_Razv"), section},
                {QStringLiteral("R_Test_Num"), test},
                {QStringLiteral("R_Last_Res"), score},
                {QStringLiteral("R_Best_Res"), score},
                {QStringLiteral("R_Avg_Res"), score},
                {QStringLiteral("R_Num_Pop"), 1},
                {QStringLiteral("R_Dop_Inf"), extra},
            });
            return;
        }
        qint32 best = rows.integer(0, QStringLiteral("R_Best_Res"));
        const qint32 attempts = rows.integer(0, QStringLiteral("R_Num_Pop"));
        const qint32 average = rows.integer(0, QStringLiteral("R_Avg_Res"));
        qint32 product = 0;
        qint32 sum = 0;
        qint32 newAttempts = 0;
        // The running sum is 32-bit, as the stored statistics are.
        if (__builtin_mul_overflow(average, attempts, &product)
            || __builtin_add_overflow(product, score, &sum)
            || __builtin_add_overflow(attempts, 1, &newAttempts) || newAttempts <= 0)
            throw db::EngineError(QStringLiteral("The average overflows."));
        const qint32 newAverage = roundedQuotient(sum, newAttempts);
        // Best only rises; last always takes the new score.
        if (best < score)
            best = score;
        StoreParams params = testParams;
        params.insert(params.end(), {{QStringLiteral("attempts"), newAttempts},
                                     {QStringLiteral("best"), best},
                                     {QStringLiteral("score"), score},
                                     {QStringLiteral("extra"), extra},
                                     {QStringLiteral("average"), newAverage}});
        // The update uses the same key, so every row of this user's test gets the values computed
        // from the first row.
        m_engine->execute(QStringLiteral("UPDATE results SET R_Num_Pop = :attempts, R_Best_Res = :best,"
                                         " R_Last_Res = :score, R_Dop_Inf = :extra, R_Avg_Res = :average")
                              + where,
                          params);
    });
}

StoreOutcome TDBInt::userResults(const QString &userId, QList<TestResult> &results)
{
    const std::optional<qint32> id = toInt32(userId);
    if (!id)
        return StoreOutcome::Failure;
    return readRows(*m_engine,
                    QStringLiteral("SELECT * FROM results WHERE U_id = :id ORDER BY ")
                        + m_engine->additionOrder(QStringLiteral("results")),
                    {{QStringLiteral("id"), *id}}, [&](const StoreRows &rows, int r) {
                        // Fields are appended in the order resultListText joins them.
                        results.append({rows.text(r, QStringLiteral("R_Glava")),
                                        rows.text(r, QStringLiteral("R_Razv")),
                                        rows.text(r, QStringLiteral("R_Test_Num")),
                                        rows.text(r, QStringLiteral("R_Last_Res")),
                                        rows.text(r, QStringLiteral("R_Best_Res")),
                                        rows.text(r, QStringLiteral("R_Avg_Res")),
                                        rows.text(r, QStringLiteral("R_Num_Pop")),
                                        rows.text(r, QStringLiteral("R_Dop_Inf"))});
                    });
}

StoreOutcome TDBInt::folderOwners(const QString &folder, QList<qint32> &ids)
{
    // Reads every user and compares folders in code, because the folder is derived from several
    // columns and the privileges. Matches are appended to ids, and NothingFound comes back only
    // when ids is still empty afterwards, so the caller is expected to pass an empty list.
    const StoreOutcome outcome = readRows(*m_engine, QStringLiteral("SELECT * FROM users"), {},
                                          [&](const StoreRows &rows, int r) {
                                              const UserRecord user = userOf(rows, r);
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
    // The id stays 0 unless addUser inserted a user, and the reply shows it only on Done.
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
    // The record text is built even when nothing was found, but outcomeText uses it only on Done.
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

/*
 * Exercises user storage through the reply-text API, where each call opens its own transaction on
 * the fixture's database and answers with a string. The tests cover registration and how ids are
 * given out, duplicate and malformed records, the layout of the 14-field user record, login rules,
 * deletion together with results, password changes, and text with quotes or SQL that must be
 * stored literally. The last tests check the personal folder name, which decides whether two
 * registrations count as the same person, and the typed API that mirrors the reply texts.
 */
#include "StoreTestSupport.h"

#include <uCrypto.h>
#include <uDBInterface.h>

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

namespace {

// Each helper runs one call in a fresh transaction on db's configuration and returns the reply
// text, so the tests compare plain strings such as "1", "nil", "false" or "isalready".
class Users : public ::testing::Test
{
protected:
    QString add(const QString &record)
    {
        return run(db.config(), [&](TDBTransaction &t, QString &r) { t.AddUser(record, r); });
    }
    QString validate(const QString &record)
    {
        return run(db.config(), [&](TDBTransaction &t, QString &r) { t.ValidateUser(record, r); });
    }
    QString list()
    {
        return run(db.config(), [](TDBTransaction &t, QString &r) { t.GetUsersData(r); });
    }
    QString remove(const QString &record)
    {
        return run(db.config(), [&](TDBTransaction &t, QString &r) { t.DeleteUser(record, r); });
    }
    QString setPassword(const QString &record)
    {
        return run(db.config(), [&](TDBTransaction &t, QString &r) { t.SetPassword(record, r); });
    }

    // Each test gets its own TestDatabase, so ids start at 1 and the user list starts as "nil".
    TestDatabase db;
};

// Splits a record on ';' without dropping empty fields, unlike the parser, so field indices stay
// fixed.
QStringList fields(const QString &record)
{
    return record.split(QLatin1Char(';'));
}

} // namespace

TEST_F(Users, RegistrationAssignsIdsFromTheHighestOne)
{
    EXPECT_EQ(list(), "nil");
    EXPECT_EQ(add(registration("Пётр", "Петров", "б", "p1")), "1");
    EXPECT_EQ(add(registration("Анна", "Петрова", "б", "p2")), "2");
    EXPECT_EQ(add(registration("Олег", "Сидоров", "а", "p3")), "3");
    EXPECT_EQ(remove("1"), "");
    // A new id is the highest existing id plus one: after deleting 1, the highest is 3, so the new
    // id is 4 and id 1 is not reused.
    EXPECT_EQ(add(registration("Ира", "Котова", "в", "p4")), "4");
    // An id freed by deleting the highest row is given again.
    EXPECT_EQ(remove("4"), "");
    // With 4 deleted the highest is 3 again, so 3 + 1 gives 4 once more.
    EXPECT_EQ(add(registration("Ира", "Котова", "в", "p4")), "4");
}

TEST_F(Users, DuplicateRegistrationLeavesTheTableAlone)
{
    ASSERT_EQ(add(registration("Пётр", "Петров", "б", "p1")), "1");
    const QString before = list();
    // A registration with the same names and letter is refused even when the password differs, and
    // the list before and after the attempt is identical.
    EXPECT_EQ(add(registration("Пётр", "Петров", "б", "other")), "isalready");
    EXPECT_EQ(list(), before);
    // Same name in another class is somebody else.
    EXPECT_EQ(add(registration("Пётр", "Петров", "в", "p1")), "2");
}

TEST_F(Users, RecordHoldsTheRegisteredRow)
{
    ASSERT_EQ(add(registration("Пётр", "Петров", "бв", "секрет")), "1");
    // A login record is surname;name;letter;password, while registration() takes the name first.
    const QString record = validate("Петров;Пётр;б;секрет");
    const QStringList f = fields(record);
    ASSERT_EQ(f.size(), 14) << record.toStdString();
    EXPECT_EQ(f[0], "1");
    EXPECT_EQ(f[1], "Пётр");
    EXPECT_EQ(f[2], "Иванович");
    EXPECT_EQ(f[3], "Петров");
    EXPECT_EQ(f[4], "01.01.2012");
    EXPECT_EQ(f[5], "м");
    EXPECT_EQ(f[6], "login");
    // The password field holds the enciphered text, not "секрет" itself.
    EXPECT_EQ(f[7], EncryptString("секрет", "ALPHA_MASK"));
    EXPECT_EQ(f[8], "8");
    EXPECT_EQ(f[9], "б") << "only the first character of the class letter is stored";
    // The registration date is stored as today's date in the system locale's short format, so this
    // check follows the machine's locale.
    EXPECT_EQ(f[10], QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    EXPECT_EQ(f[11], "False");
    EXPECT_EQ(f[12], "0");
    EXPECT_EQ(f[13], "0");
    // A login changes nothing in the row.
    EXPECT_EQ(validate("Петров;Пётр;б;секрет"), record);
    // The lookup form finds the same record.
    EXPECT_EQ(validate("1"), record);
}

TEST_F(Users, LoginRules)
{
    ASSERT_EQ(add(registration("Пётр", "Петров", "б", "p1")), "1");
    ASSERT_EQ(add(registration("Мария", "Учитель", "-", "admin", "1")), "2");
    // A null expectId means the reply must be exactly "nil": the record was well formed but
    // matched no user, including a numeric id with no row such as "99".
    const struct { const char *record; const char *expectId; } cases[] = {
        {"Петров;Пётр;б;p1", "1"},
        {"Петров;Пётр;в;p1", nullptr},      // a pupil needs his class letter
        {"Петров;Пётр;б;P1", nullptr},      // passwords compare exactly
        {"Учитель;Мария;я;admin", "2"},     // a privileged user logs in with any letter
        {"Учитель;Мария;-;admin", "2"},
        {"2", "2"},
        {"99", nullptr},
    };
    for (const auto &c : cases) {
        const QString reply = validate(QString::fromUtf8(c.record));
        if (c.expectId)
            EXPECT_EQ(fields(reply).value(0), c.expectId) << c.record;
        else
            EXPECT_EQ(reply, "nil") << c.record;
    }
}

TEST_F(Users, MalformedRecordsAnswerFalseAndTouchNothing)
{
    const QString eleven = registration("Пётр", "Петров", "б", "p1");
    const QStringList f = eleven.split(';');
    // A registration record must have exactly 11 fields after the parser drops a trailing empty
    // field. Index 9 is the class number and must be numeric, and the class letter must not be
    // empty.
    const struct { QString record; const char *reply; } cases[] = {
        {QStringList(f.mid(0, 10)).join(';'), "false"},            // 10 fields
        {eleven + ";extra", "false"},                              // 12 fields
        {QStringList(f.mid(0, 10)).join(';') + ";", "false"},      // empty privileges are dropped
        {QString(eleven).replace(";8;0", ";восемь;0"), "false"},   // class number not a number
        {QString(eleven).replace(";б;", ";;"), "false"},           // no class letter
    };
    for (const auto &c : cases)
        EXPECT_EQ(add(c.record), c.reply) << c.record.toStdString();
    // The list is still "nil", so none of the rejected records wrote a row.
    EXPECT_EQ(list(), "nil");
    // A trailing ";" adds no field.
    EXPECT_EQ(add(eleven + ";"), "1");
    // An empty password is a dropped trailing field: three fields.
    for (const char *record : {"Петров;Пётр", "Петров;Пётр;б", "Петров;Пётр;б;", "a;b;c;d;e", "", "abc"})
        EXPECT_EQ(validate(QString::fromUtf8(record)), "false") << record;
}

TEST_F(Users, EmptyInnerFieldIsAnEmptyValue)
{
    // The second registration field is cleared, leaving an empty field inside the record; it is
    // kept and comes back as field 2 of the user record.
    QStringList f = registration("Пётр", "Петров", "б", "p1").split(';');
    f[1].clear();
    ASSERT_EQ(add(f.join(';')), "1");
    EXPECT_EQ(fields(validate("1")).value(2), "");
}

TEST_F(Users, UserListString)
{
    ASSERT_EQ(add(registration("Пётр", "Петров", "б", "p1")), "1");
    // Each user appears as name,surname,letter,id, and users are joined with ';' in the order of
    // their ids here.
    EXPECT_EQ(list(), "Пётр,Петров,б,1");
    ASSERT_EQ(add(registration("Анна", "Котова", "а", "p2")), "2");
    EXPECT_EQ(list(), "Пётр,Петров,б,1;Анна,Котова,а,2");
}

TEST_F(Users, DeleteRemovesTheUserAndHisResultsOnly)
{
    ASSERT_EQ(add(registration("Пётр", "Петров", "б", "p1")), "1");
    ASSERT_EQ(add(registration("Анна", "Котова", "а", "p2")), "2");
    // A result record has six fields, and the fifth names the user: two results belong to user 1
    // and one to user 2.
    for (const char *r : {"1;1;1;70;1;x", "1;1;2;80;1;y", "1;1;1;90;2;z"})
        ASSERT_EQ(run(db.config(), [&](TDBTransaction &t, QString &out) { t.AddTestResult(r, out); }), "");
    EXPECT_EQ(remove("1"), "");
    EXPECT_EQ(validate("1"), "nil");
    EXPECT_EQ(run(db.config(), [](TDBTransaction &t, QString &r) { t.GetUserResults("1", r); }), "nil");
    // User 2's result survives the deletion of user 1, so only the deleted user's results are
    // removed.
    EXPECT_EQ(run(db.config(), [](TDBTransaction &t, QString &r) { t.GetUserResults("2", r); }),
              "1/1/1/90/90/90/1/z");
    // An id without a row succeeds and changes nothing.
    EXPECT_EQ(remove("77"), "");
    EXPECT_EQ(list(), "Анна,Котова,а,2");
    // Delete takes exactly one numeric field; an empty, non-numeric or two-field record answers
    // "false".
    for (const char *bad : {"", "x", "1;2"})
        EXPECT_EQ(remove(bad), "false") << bad;
}

TEST_F(Users, SetPasswordReplacesTheOldOne)
{
    ASSERT_EQ(add(registration("Пётр", "Петров", "б", "old")), "1");
    // SetPassword takes id;password, and the old password stops matching at once.
    EXPECT_EQ(setPassword("1;new"), "");
    EXPECT_EQ(validate("Петров;Пётр;б;old"), "nil");
    EXPECT_EQ(fields(validate("Петров;Пётр;б;new")).value(0), "1");
    // An unknown id answers "" just as a real change does.
    EXPECT_EQ(setPassword("55;x"), "");
    for (const char *bad : {"1", "x;y", "1;a;b"})
        EXPECT_EQ(setPassword(bad), "false") << bad;
}

// Quotes, separators and SQL fragments are data: stored and compared literally.
TEST_F(Users, HostileTextIsStoredLiterally)
{
    const QString hostile[] = {
        QStringLiteral("O'Brien"),
        QStringLiteral("'; DROP TABLE users; --"),
        QStringLiteral("\" OR \"1\"=\"1"),
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("a--b"),
        QStringLiteral("\\'"),
        QStringLiteral("x'); DELETE FROM results; --"),
    };
    // TDBInt takes each value as its own argument, so texts containing ';' reach the store whole
    // instead of being split as a record.
    TDBInt store(db.config());
    QString reply;
    int id = 0;
    for (const QString &text : hostile) {
        ++id;
        const std::string label = text.toStdString();
        // The same text fills every name field. The second call must be refused as "isalready",
        // which shows the stored text compares equal to itself.
        store.AddUser(text, text, text, text, text, text, "б", text, 8, 0, reply);
        ASSERT_EQ(reply, QString::number(id)) << label;
        store.AddUser(text, text, text, text, text, text, "б", text, 8, 0, reply);
        EXPECT_EQ(reply, "isalready") << label;
        store.ValidateUser(text, text, "б", text, reply);
        EXPECT_EQ(fields(reply).value(0), QString::number(id)) << label;
        store.ValidateUser(text, text, "б", "wrong", reply);
        EXPECT_EQ(reply, "nil") << label;
        // Appending a double quote checks that the password update also stores quotes literally.
        store.SetPassword(id, text + "\"", reply);
        EXPECT_EQ(reply, "") << label;
        store.ValidateUser(text, text, "б", text + "\"", reply);
        EXPECT_EQ(fields(reply).value(0), QString::number(id)) << label;
        // The fifth argument is the user id as text, and the last argument comes back unchanged at
        // the end of the results string.
        store.AddTestResult(1, 1, 1, 50, QString::number(id), text, reply);
        EXPECT_EQ(reply, "") << label;
        store.GetUserResults(QString::number(id), reply);
        EXPECT_EQ(reply, "1/1/1/50/50/50/1/" + text) << label;
    }
    store.GetUsersData(reply);
    // Each of the seven users appears once with the class letter "б", so no row was lost or added.
    EXPECT_EQ(reply.count(QStringLiteral(",б,")), int(std::size(hostile)));
    // Ids are numbers only; anything else never reaches a statement.
    for (const char *bad : {"1 OR 1=1", "1; DROP TABLE users", "' OR '1'='1", ""}) {
        // Ids must be numeric; each of these strings is rejected with "false" by the lookup, the
        // results query and the result insert.
        store.GetUserById(QString::fromUtf8(bad), reply);
        EXPECT_EQ(reply, "false") << bad;
        store.GetUserResults(QString::fromUtf8(bad), reply);
        EXPECT_EQ(reply, "false") << bad;
        store.AddTestResult(1, 1, 1, 50, QString::fromUtf8(bad), "x", reply);
        EXPECT_EQ(reply, "false") << bad;
    }
}

// Through the record strings the same texts either arrive whole or, holding
// ";", make the record malformed; no path changes a statement.
TEST_F(Users, HostileRecordsNeverChangeAStatement)
{
    ASSERT_EQ(add(registration("O'Brien", "\" OR \"1\"=\"1", "б", "' OR '1'='1")), "1");
    EXPECT_EQ(fields(validate("\" OR \"1\"=\"1;O'Brien;б;' OR '1'='1")).value(0), "1");
    EXPECT_EQ(validate("\" OR \"1\"=\"1;O'Brien;б;x' OR '1'='1"), "nil");
    // The surname contains ';', so the record splits into more than 11 fields and is refused as
    // malformed.
    EXPECT_EQ(add(registration("'; DROP TABLE users; --", "x", "б", "p")), "false");
    // Here the ';' pieces give six fields instead of four, so the login record is malformed and
    // answers "false".
    EXPECT_EQ(validate("x;'; DROP TABLE users; --;б;p"), "false");
    // Only the first user exists, with its quotes intact.
    EXPECT_EQ(list(), "O'Brien,\" OR \"1\"=\"1,б,1");
}

TEST_F(Users, APersonalFolderBelongsToOneUser)
{
    // "Петров" + "Иван Иванович" in 8а: folder "8а/Петров Иван Иванович".
    ASSERT_EQ(add(registration("Иван Иванович", "Петров", "а", "p")), "1");
    // The folder name is class number and letter, '/', then surname, a space and name. Different
    // splits of the same full name into surname and name therefore produce the same folder.
    const struct
    {
        const char *name;
        const char *surname;
        const char *letter;
        const char *classNumber;
        const char *reply;
    } cases[] = {
        {"Иванович", "Петров Иван", "а", "8", "isalready"}, // the same folder, split otherwise
        {"Иван Иванович", "Петров", "а", "9", "isalready"},  // same names and letter, as ever
        {"Иванович", "Петров Иван", "а", "9", "2"},          // 9а is another folder
        {"Иванович", "Петров Иван", "б", "8", "3"},
        {"иван иванович", "петров", "а", "8", "4"},          // names compare exactly, as the folders do
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + std::string(" / ") + c.surname);
        QStringList record = fields(registration(c.name, c.surname, c.letter, "p"));
        // Index 9 of the registration record is the class number, so each case can move the user
        // to another class.
        record[9] = QString::fromUtf8(c.classNumber);
        EXPECT_EQ(add(record.join(';')), c.reply);
    }
    EXPECT_EQ(list(), "Иван Иванович,Петров,а,1;Иванович,Петров Иван,а,2;Иванович,Петров Иван,б,3;"
                      "иван иванович,петров,а,4");
}

TEST_F(Users, TypedResultsMatchTheReplyTexts)
{
    TDBTransaction t(db.config());
    qint32 id = 0;
    // addUser reports StoreOutcome::Done and sets id where AddUser would answer "1". A duplicate
    // gives AlreadyRegistered, and a short record gives Failure.
    ASSERT_EQ(t.addUser(registration("Пётр", "Петров", "б", "p1"), id), StoreOutcome::Done);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(t.addUser(registration("Пётр", "Петров", "б", "p2"), id), StoreOutcome::AlreadyRegistered);
    EXPECT_EQ(t.addUser("Пётр;Петров", id), StoreOutcome::Failure);

    UserRecord user;
    ASSERT_EQ(t.validateUser("Петров;Пётр;б;p1", user), StoreOutcome::Done);
    EXPECT_EQ(user.id, 1);
    EXPECT_EQ(user.surname, "Петров");
    EXPECT_EQ(user.name, "Пётр");
    EXPECT_EQ(user.classNumber, "8");
    EXPECT_EQ(user.classLetter, "б");
    EXPECT_FALSE(user.privileged());
    EXPECT_EQ(personalFolderName(user), "8б/Петров Пётр");
    QString reply;
    t.ValidateUser("Петров;Пётр;б;p1", reply);
    // userRecordText rebuilds the same 14-field text that ValidateUser returns for this user.
    EXPECT_EQ(userRecordText(user), reply);
    // A wrong password gives NothingFound, matching "nil", while a malformed record gives Failure,
    // matching "false".
    EXPECT_EQ(t.validateUser("Петров;Пётр;б;чужой", user), StoreOutcome::NothingFound);
    EXPECT_EQ(t.validateUser("x", user), StoreOutcome::Failure);

    QList<qint32> owners;
    // folderOwners gathers the ids of users whose personal folder has this exact name.
    EXPECT_EQ(t.folderOwners("8б/Петров Пётр", owners), StoreOutcome::Done);
    EXPECT_EQ(owners, QList<qint32>{1});
    owners.clear();
    // The lookup is case-sensitive, so the lower-case spelling finds nobody and the list stays
    // empty.
    EXPECT_EQ(t.folderOwners("8б/петров пётр", owners), StoreOutcome::NothingFound);
    EXPECT_TRUE(owners.isEmpty());
}

TEST(PersonalFolder, FollowsClassAndPrivilege)
{
    const struct
    {
        const char *classNumber;
        const char *classLetter;
        const char *privileges;
        const char *folder;
    } cases[] = {
        {"8", "а", "0", "8а/Петров Иван"},
        {"8", "а", "1", "Петров Иван"}, // a privileged user belongs to no class
        {"", "", "0", "Петров Иван"},   // nor does a user without class number and letter
    };
    for (const auto &c : cases) {
        UserRecord user;
        user.surname = QStringLiteral("Петров");
        user.name = QStringLiteral("Иван");
        user.classNumber = QString::fromUtf8(c.classNumber);
        user.classLetter = QString::fromUtf8(c.classLetter);
        user.privileges = QString::fromUtf8(c.privileges);
        // Privileges "1" drop the class prefix even when a class is set; with privileges "0" the
        // prefix appears only when the class number and letter are present.
        EXPECT_EQ(personalFolderName(user), c.folder) << c.privileges;
    }
}

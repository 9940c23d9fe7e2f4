// The course shell's user, result and exit commands through the dispatcher,
// on a real database, personal folders, settings file and desktop folder.

#include "CommandsFixture.h"
#include "LoginState.h"
#include "Privileges.h"

#include <IniSettings.h>
#include <uCrypto.h>
#include <TACRQuery.h>
#include <uDBInterface.h>
#include <uDBTransaction.h>

#include <QLoggingCategory>
#include <QRegularExpression>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::test;
using Kind = Messenger::Kind;

namespace {

// Key under which the tests expect names and passwords to be encrypted when the program settings
// name no CipherKey.
const QString kDefaultKey = QStringLiteral("ALPHA_MASK");

// Most commands answer with exactly one reply, so an expected answer is wrapped into the list that
// send returns.
QStringList one(const QString &reply)
{
    return QStringList{reply};
}

// Loads the file afresh on each call, so it sees what app_exit just wrote; "<absent>" keeps a
// missing key apart from a key with an empty value.
QString iniValue(const QString &path, const QString &section, const QString &key)
{
    IniSettings settings(path);
    settings.load();
    return settings.contains(section, key) ? settings.value(section, key) : QStringLiteral("<absent>");
}

// Gives a whole tree to `uid`, so a child running as that user may change it.
void chownTree(const QString &root, uid_t uid, gid_t gid)
{
    namespace fs = std::filesystem;
    // encodeName gives the name in the local file-name encoding, which the Cyrillic folder names
    // need.
    const fs::path top(QFile::encodeName(root).toStdString());
    // lchown changes a symbolic link itself rather than its target, so nothing outside the tree
    // changes owner; a failing ASSERT only returns from this function.
    ASSERT_EQ(::lchown(top.c_str(), uid, gid), 0);
    // recursive_directory_iterator does not descend into linked folders by default, so the walk
    // stays inside the tree.
    for (const auto &entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
}

} // namespace

// addUser takes first name, surname, class letter, password and a desktop-link flag and answers
// "registred=" with the new id; each pupil's folder is "8<letter>/<surname> <first name>" under
// folders().
TEST_F(CommandsTest, RegistrationStoresThePupilMakesFolderAndLinkAndLogsIn)
{
    EXPECT_EQ(send("addUser", "Иван;Петров;а;секрет;1"), one("registred=1"));
    EXPECT_TRUE(QFileInfo(folders() + "8а/Петров Иван").isDir());
    EXPECT_TRUE(QFileInfo::exists(desktopLink("Петров Иван")));
    EXPECT_EQ(login().CurrentUserId, 1);
    // Registration stores the folder name with '\\', whereas a login through validateUser stores
    // it with '/', as later tests show.
    EXPECT_EQ(login().CurrentUserFolderName, "8а\\Петров Иван");
    EXPECT_TRUE(messages().isEmpty());

    // While user 1 is logged in, a new pupil is registered but not logged in.
    EXPECT_EQ(send("addUser", "Анна;Котова;б;пароль;0"), one("registred=2"));
    EXPECT_TRUE(QFileInfo(folders() + "8б/Котова Анна").isDir());
    EXPECT_FALSE(QFileInfo::exists(desktopLink("Котова Анна"))) << "link made without the flag";
    EXPECT_EQ(login().CurrentUserId, 1);
    EXPECT_EQ(login().CurrentUserFolderName, "8а\\Петров Иван");

    // A second pupil of a class reuses the class folder.
    EXPECT_EQ(send("addUser", "Пётр;Орлов;б;п;0"), one("registred=3"));
    EXPECT_TRUE(QFileInfo(folders() + "8б/Орлов Пётр").isDir());

    // The same name, surname and class again: refused, nothing changes.
    const QStringList before = treeOf(db.appDir());
    EXPECT_EQ(send("addUser", "Иван;Петров;а;другой;1"), one("registred=false"));
    EXPECT_EQ(treeOf(db.appDir()), before);
    // Each user appears as first name, surname, class letter and id, users separated by ';' in id
    // order.
    EXPECT_EQ(send("getUsersData"), one("UsersData=Иван,Петров,а,1;Анна,Котова,б,2;Пётр,Орлов,б,3"));

    // Anyone but user 1 logged in: the new pupil takes over.
    ASSERT_EQ(send("validateUser", "Котова;Анна;б;пароль").value(0).left(12), "validated=2;");
    // Now user 2 is logged in, so registering user 4 replaces the login even with flag 0.
    EXPECT_EQ(send("addUser", "Олег;Сидоров;в;p;0"), one("registred=4"));
    EXPECT_EQ(login().CurrentUserId, 4);
    EXPECT_EQ(login().CurrentUserFolderName, "8в\\Сидоров Олег");

    // The record as stored: first name before surname, a pupil's constants.
    const QStringList record = send("validateUser", "1").value(0).split(';');
    ASSERT_EQ(record.size(), 14) << record.join(';').toStdString();
    EXPECT_EQ(record.mid(0, 7), QStringList({"validated=1", "Иван", "Батькович", "Петров", "1.1.2001",
                                             "true", "Иван"}));
    // The stored password is the plaintext encrypted with the default key; comparing against
    // EncryptString avoids writing out a ciphertext.
    EXPECT_EQ(record.at(7), EncryptString("секрет", kDefaultKey));
    EXPECT_EQ(record.mid(8, 2), QStringList({"8", "а"}));
    EXPECT_EQ(record.at(13), "0");
}

TEST_F(CommandsTest, RegistrationRefusesShortRecordsAndNamesThatLeaveTheFolders)
{
    const QStringList before = treeOf(db.appDir());
    // The last five rows put a separator or a climbing level into a field that becomes part of the
    // folder path, so the path rule refuses them.
    const char *cases[] = {
        "Иван;Петров;а;пароль",       // no shortcut flag
        "Иван;Петров;а;пароль;",      // an empty last field is no field
        "Иван;Петров;;пароль;1",      // no class letter
        "Иван;../../x;а;p;1",
        "Иван;Пет\\ров;а;p;1",
        "../..;Петров;а;p;1",
        "Иван;Петров;/;p;1",
        "Иван;Петров;\\..;p;1",
    };
    for (const char *args : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(send("addUser", QString::fromUtf8(args)), one("registred=false"));
        // Every row must leave nobody logged in, no user stored, no file made and no desktop link.
        EXPECT_EQ(login().CurrentUserId, 0);
        EXPECT_TRUE(login().CurrentUserFolderName.isEmpty());
    }
    EXPECT_EQ(send("getUsersData"), one("UsersData=nil"));
    EXPECT_EQ(treeOf(db.appDir()), before);
    EXPECT_TRUE(treeOf(desktop.path()).isEmpty());
}

TEST_F(CommandsTest, RegistrationRefusesNamesWithControlCharacters)
{
    // A NUL or line break can form no folder or link name (a line break in a
    // link would add lines of its own), so such a pupil is not stored at all.
    const QString cases[] = {
        QStringLiteral("Иван\nexit=true;Петров;а;p;1"),
        QStringLiteral("Иван;Пет\rров;а;p;1"),
        QStringLiteral("Иван;Пет") + QChar(0) + QStringLiteral("ров;а;p;1"),
        QStringLiteral("Иван;Петров\t;а;p;1"),
        QStringLiteral("Иван;Петров;а\n;p;1"),
    };
    const QStringList before = treeOf(db.appDir());
    for (const QString &args : cases) {
        SCOPED_TRACE(args.toStdString());
        // Each case still has five fields, so the refusal can only come from the control
        // character.
        ASSERT_EQ(args.split(';').size(), 5);
        EXPECT_EQ(send("addUser", args), one("registred=false"));
        EXPECT_EQ(login().CurrentUserId, 0);
    }
    EXPECT_EQ(send("getUsersData"), one("UsersData=nil"));
    EXPECT_EQ(treeOf(db.appDir()), before);
    EXPECT_TRUE(treeOf(desktop.path()).isEmpty());
}

// A refused repeat registration logs nobody in or out, whatever the login was before, and makes no
// link even with flag 1.
TEST_F(CommandsTest, RegisteringAKnownPupilAgainLeavesTheLoginAsItWas)
{
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;1"), one("registred=1"));
    ASSERT_EQ(send("addUser", "Анна;Котова;б;пароль;0"), one("registred=2"));
    ASSERT_EQ(send("addUser", "Олег;Сидоров;в;p;0"), one("registred=3"));

    // Nobody logged in.
    send("clearUserData");
    ASSERT_EQ(login().CurrentUserId, 0);
    EXPECT_EQ(send("addUser", "Анна;Котова;б;другой;1"), one("registred=false"));
    EXPECT_EQ(login().CurrentUserId, 0);
    EXPECT_TRUE(login().CurrentUserFolderName.isEmpty());

    // Another pupil than the one registered again logged in.
    ASSERT_EQ(send("validateUser", "Сидоров;Олег;в;p").value(0).left(12), "validated=3;");
    EXPECT_EQ(send("addUser", "Анна;Котова;б;другой;1"), one("registred=false"));
    EXPECT_EQ(login().CurrentUserId, 3);
    // This login came from validateUser, so the folder name uses '/'.
    EXPECT_EQ(login().CurrentUserFolderName, "8в/Сидоров Олег");
    EXPECT_FALSE(QFileInfo::exists(desktopLink("Котова Анна")));
}

// The folder name joins surname and first name with a space, so "Иван Иванович" with "Петров" and
// "Иванович" with "Петров Иван" both give "Петров Иван Иванович"; registration refuses the second
// so two pupils cannot share a folder or link.
TEST_F(CommandsTest, TwoPupilsNeverShareAPersonalFolder)
{
    ASSERT_EQ(send("addUser", "Иван Иванович;Петров;а;секрет;1"), one("registred=1"));
    const QString shared = folders() + "8а/Петров Иван Иванович/";
    ASSERT_TRUE(writeBytes(shared + "отчёт.html", "report"));
    send("clearUserData");
    const QStringList before = treeOf(db.appDir());

    // Another split of the same words names the same folder and link.
    EXPECT_EQ(send("addUser", "Иванович;Петров Иван;а;пароль;1"), one("registred=false"));
    EXPECT_EQ(login().CurrentUserId, 0);
    EXPECT_EQ(treeOf(db.appDir()), before);
    EXPECT_EQ(send("getUsersData"), one("UsersData=Иван Иванович,Петров,а,1"));

    // Another class is another folder.
    EXPECT_EQ(send("addUser", "Иванович;Петров Иван;б;пароль;0"), one("registred=2"));
}

// Deleting a user must spare a folder and link another stored user still maps to, and remove them
// once that other user goes too.
TEST_F(CommandsTest, DeletingAUserKeepsAFolderAnotherStoredPupilMapsTo)
{
    ASSERT_EQ(send("addUser", "Иван Иванович;Петров;а;секрет;1"), one("registred=1"));
    const QString shared = folders() + "8а/Петров Иван Иванович/";
    ASSERT_TRUE(writeBytes(shared + "отчёт.html", "report"));
    // A database filled before registrations were refused may hold both.
    {
        TDBInt store(db.config());
        db::TACRQuery &query = store.dataModule().Query;
        query.ClearStatement();
        query.SQL << QStringLiteral("INSERT INTO users (U_id, U_name, U_SurName, U_class_numb,"
                                    " U_class_literal, U_password, U_Privileges)"
                                    " VALUES (2, 'Иванович', 'Петров Иван', 8, 'а', 'x', 0)");
        // The direct insert skips the registration check that would refuse this pair.
        query.ExecSQL();
    }

    EXPECT_EQ(send("deleteUser", "2"), one("UserDeleted=true"));
    EXPECT_EQ(send("getUsersData"), one("UsersData=Иван Иванович,Петров,а,1"));
    EXPECT_TRUE(QFileInfo::exists(shared + "отчёт.html"));
    EXPECT_TRUE(QFileInfo::exists(desktopLink("Петров Иван Иванович")));

    // Alone now, the folder goes with its pupil.
    EXPECT_EQ(send("deleteUser", "1"), one("UserDeleted=true"));
    EXPECT_FALSE(QFileInfo::exists(shared));
    EXPECT_FALSE(QFileInfo::exists(desktopLink("Петров Иван Иванович")));
}

// Quotes are stripped from every field, the password included, before storing and before building
// the folder name.
TEST_F(CommandsTest, QuotesNeverReachTheStore)
{
    EXPECT_EQ(send("addUser", "\"Иван\";Пет\"ров;\"а\";\"пар\"оль;0"), one("registred=1"));
    EXPECT_EQ(send("getUsersData"), one("UsersData=Иван,Петров,а,1"));
    EXPECT_TRUE(QFileInfo(folders() + "8а/Петров Иван").isDir());
    EXPECT_TRUE(send("validateUser", "Петров;Иван;а;пароль").value(0).startsWith("validated=1;"));
}

TEST_F(CommandsTest, LoginSetsTheFolderNameOfPupilsAndPrivilegedUsers)
{
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;0"), one("registred=1"));
    {
        TDBTransaction transaction(db.config());
        QString reply;
        // This user goes straight into the store; the logins below show its folder has no class
        // level and its login ignores the class letter. The reply holds the new id.
        transaction.AddUser("Анна;Ивановна;Сидорова;1.1.1980;Анна;тайна;х;false;true;0;1", reply);
        ASSERT_EQ(reply, "2");
    }
    // Logging out after both registrations, so the table starts with nobody logged in.
    send("clearUserData");
    ASSERT_EQ(login().CurrentUserId, 0);

    const struct
    {
        const char *args;
        int id;
        const char *folder;
    } logins[] = {
        {"Петров;Иван;а;секрет", 1, "8а/Петров Иван"},
        {"Сидорова;Анна;я;тайна", 2, "Сидорова Анна"}, // no class: any letter
        {"1", 1, "8а/Петров Иван"},                     // looked up by id
        {"2", 2, "Сидорова Анна"},
    };
    // Each login replaces the one before, so the failures below start from user 2.
    for (const auto &c : logins) {
        SCOPED_TRACE(c.args);
        const QStringList replies = send("validateUser", QString::fromUtf8(c.args));
        ASSERT_EQ(replies.size(), 1);
        EXPECT_TRUE(replies.at(0).startsWith(QStringLiteral("validated=%1;").arg(c.id))) << replies.at(0).toStdString();
        EXPECT_EQ(replies.at(0).split(';').size(), 14);
        EXPECT_EQ(login().CurrentUserId, c.id);
        EXPECT_EQ(login().CurrentUserFolderName, QString::fromUtf8(c.folder));
    }

    // Failures leave whoever is logged in.
    const char *failures[] = {"Петров;Иван;а;неверно", "Петров;Иван;б;секрет", "Петров;Иван;а",
                              "Петров;Иван;а;секрет;лишнее", "99", ""};
    // Wrong password, a pupil's wrong class letter, three and five fields, an unknown id and
    // nothing at all: none changes who is logged in.
    for (const char *args : failures) {
        SCOPED_TRACE(args);
        EXPECT_EQ(send("validateUser", QString::fromUtf8(args)), one("validated=false"));
        EXPECT_EQ(login().CurrentUserId, 2);
        EXPECT_EQ(login().CurrentUserFolderName, "Сидорова Анна");
    }

    // Logging out needs the database and answers nothing.
    EXPECT_TRUE(send("clearUserData", "что угодно").isEmpty());
    EXPECT_EQ(login().CurrentUserId, 0);
    EXPECT_TRUE(login().CurrentUserFolderName.isEmpty());
}

TEST_F(CommandsTest, UserListAndTestResults)
{
    EXPECT_EQ(send("getUsersData"), one("UsersData=nil"));
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;0"), one("registred=1"));
    EXPECT_EQ(send("getUsersData", "ignored"), one("UsersData=Иван,Петров,а,1"));
    EXPECT_EQ(send("getUserResults", "1"), one("UserResults=nil"));

    // addTestResult takes six fields, the last a comment.
    EXPECT_EQ(send("addTestResult", "1;2;3;70;1;первая попытка"), one("ResultAdded=true"));
    EXPECT_EQ(send("addTestResult", "1;2;3;81;1;вторая"), one("ResultAdded=true"));
    // With 70 and 81 stored the reply carries 81 twice, 76 for their mean 75.5 as a whole number,
    // the count 2 and the latest comment.
    EXPECT_EQ(send("getUserResults", "1"), one("UserResults=1/2/3/81/81/76/2/вторая"));

    // Five fields, a word where a number belongs, nothing, and seven fields are all refused, and
    // the stored results stay as they were.
    const char *badResults[] = {"1;2;3;70;1", "1;2;три;70;1;x", "", "1;2;3;70;1;x;y"};
    for (const char *args : badResults) {
        SCOPED_TRACE(args);
        EXPECT_EQ(send("addTestResult", QString::fromUtf8(args)), one("ResultAdded=false"));
    }
    EXPECT_EQ(send("getUserResults", "1"), one("UserResults=1/2/3/81/81/76/2/вторая"));
    // An empty argument, two fields and a user without results all answer nil.
    for (const char *args : {"", "1;2", "2"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(send("getUserResults", QString::fromUtf8(args)), one("UserResults=nil"));
    }
    EXPECT_TRUE(messages().isEmpty());
}

// setPassword takes exactly "id;password"; any other shape is dropped without reply or message and
// the old password still works.
TEST_F(CommandsTest, SetPasswordNeverRepliesAndNeedsAWholeRecord)
{
    ASSERT_EQ(send("addUser", "Иван;Петров;а;старый;0"), one("registred=1"));
    for (const char *args : {"1", "x;новый", ""}) {
        SCOPED_TRACE(args);
        EXPECT_TRUE(send("setPassword", QString::fromUtf8(args)).isEmpty());
        EXPECT_TRUE(send("validateUser", "Петров;Иван;а;старый").value(0).startsWith("validated=1;"));
    }
    EXPECT_TRUE(send("setPassword", "1;новый").isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(send("validateUser", "Петров;Иван;а;старый"), one("validated=false"));
    EXPECT_TRUE(send("validateUser", "Петров;Иван;а;новый").value(0).startsWith("validated=1;"));
}

TEST_F(CommandsTest, DeletingAUserRemovesRecordResultsFolderAndLink)
{
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;1"), one("registred=1"));
    ASSERT_EQ(send("addUser", "Анна;Котова;б;пароль;0"), one("registred=2"));
    ASSERT_EQ(send("addTestResult", "1;1;1;70;1;x"), one("ResultAdded=true"));
    const QString pupil = folders() + "8а/Петров Иван/";
    ASSERT_TRUE(writeBytes(pupil + "Видео_Опыт.avi", "video"));
    ASSERT_TRUE(writeBytes(pupil + ".скрытый", "hidden"));
    ASSERT_TRUE(writeBytes(pupil + "глубже/ещё/отчёт.html", "report"));
    // A read-only file and a folder without write permission make the deletion cope with
    // permissions a pupil's files may carry.
    QFile::setPermissions(pupil + "Видео_Опыт.avi", QFile::ReadOwner);
    QFile::setPermissions(pupil + "глубже/ещё", QFile::ReadOwner | QFile::ExeOwner);

    // Failures first: nothing of the user goes.
    const char *failures[] = {"99", "", "Петров;Иван;а;секрет", "1;2"};
    for (const char *args : failures) {
        SCOPED_TRACE(args);
        EXPECT_EQ(send("deleteUser", QString::fromUtf8(args)), one("UserDeleted=false"));
        EXPECT_EQ(send("getUsersData"), one("UsersData=Иван,Петров,а,1;Анна,Котова,б,2"));
        EXPECT_TRUE(QFileInfo::exists(pupil + "Видео_Опыт.avi"));
        EXPECT_TRUE(QFileInfo::exists(desktopLink("Петров Иван")));
    }

    EXPECT_EQ(send("deleteUser", "1"), one("UserDeleted=true"));
    EXPECT_FALSE(QFileInfo::exists(pupil));
    // Only the pupil's own folder goes; the class folder above it stays.
    EXPECT_TRUE(QFileInfo(folders() + "8а").isDir()) << "the class folder went too";
    EXPECT_FALSE(QFileInfo::exists(desktopLink("Петров Иван")));
    EXPECT_EQ(send("getUsersData"), one("UsersData=Анна,Котова,б,2"));
    EXPECT_EQ(send("getUserResults", "1"), one("UserResults=nil"));
    EXPECT_TRUE(QFileInfo(folders() + "8б/Котова Анна").isDir());
    // The login stays as it was, also for the deleted user.
    EXPECT_EQ(login().CurrentUserId, 1);
    EXPECT_EQ(login().CurrentUserFolderName, "8а\\Петров Иван");
}

TEST_F(CommandsTest, DeletingAUserWhoseFolderResistsEndsWithoutReply)
{
    // Handing files to other owners needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder its owner cannot empty";
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;1"), one("registred=1"));
    const QString pupil = folders() + "8а/Петров Иван/";
    ASSERT_TRUE(writeBytes(pupil + "Фотография_Гроза.jpg", "picture"));
    ASSERT_TRUE(writeBytes(pupil + "чужое/файл.txt", "not the pupil's"));

    // Everything belongs to the user the child runs as, except one folder.
    QFile::setPermissions(db.appDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           | QFile::ReadOther | QFile::ExeOther);
    // Everything under the app and desktop folders goes to uid and gid 65534, the user the child
    // runs as.
    chownTree(db.appDir(), 65534, 65534);
    chownTree(desktop.path(), 65534, 65534);
    // This subfolder and its file go back to root, and the folder denies others write, so the
    // child cannot remove the file.
    ASSERT_EQ(::chown(QFile::encodeName(pupil + "чужое").constData(), 0, 0), 0);
    ASSERT_EQ(::chown(QFile::encodeName(pupil + "чужое/файл.txt").constData(), 0, 0), 0);
    QFile::setPermissions(pupil + "чужое", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadOther | QFile::ExeOther);

    // withoutPrivileges runs the lambda in a child as that user and hands back its result; true
    // means deleteUser answered nothing.
    const bool noReply = withoutPrivileges([this] { return send("deleteUser", "1").isEmpty(); });
    // Ownership goes back to root before the checks and the cleanup.
    chownTree(db.appDir(), 0, 0);
    EXPECT_TRUE(noReply);
    // The database deletion stands; what could go went; the link stays.
    EXPECT_EQ(send("getUsersData"), one("UsersData=nil"));
    EXPECT_FALSE(QFileInfo::exists(pupil + "Фотография_Гроза.jpg"));
    EXPECT_TRUE(QFileInfo::exists(pupil + "чужое/файл.txt"));
    EXPECT_TRUE(QFileInfo::exists(desktopLink("Петров Иван")));
}

TEST_F(CommandsTest, WithoutTheDatabaseTheDatabaseCommandsAnswerNetyBasi)
{
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;0"), one("registred=1"));
    // With the flag off, database commands answer nety_basi without touching the store; logout and
    // setPassword answer nothing and change nothing.
    state.DatabaseAvailable = false;
    const QByteArray database = db.fileBytes();
    const QStringList tree = treeOf(db.appDir());

    const struct
    {
        const char *command;
        const char *args;
        QStringList replies;
    } cases[] = {
        {"addUser", "Анна;Котова;б;пароль;1", one("registred=nety_basi")},
        {"validateUser", "Петров;Иван;а;секрет", one("validated=nety_basi")},
        {"getUsersData", "", one("UsersData=nety_basi")},
        {"getUserResults", "1", one("UserResults=nety_basi")},
        {"addTestResult", "1;1;1;70;1;x", one("ResultAdded=nety_basi")},
        {"deleteUser", "1", one("UserDeleted=nety_basi")},
        {"clearUserData", "", {}},
        {"setPassword", "1;новый", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(send(c.command, c.args), c.replies);
        EXPECT_TRUE(messages().isEmpty());
    }
    // The database file, folders and desktop stay exactly as before, so no command touched them.
    EXPECT_EQ(db.fileBytes(), database);
    EXPECT_EQ(treeOf(db.appDir()), tree);
    EXPECT_TRUE(treeOf(desktop.path()).isEmpty());
    EXPECT_EQ(login().CurrentUserId, 1) << "logged out without the database";
}

// Here the flag still says the database is available, so each command reaches the broken store and
// answers as for a failed query.
TEST_F(CommandsTest, DatabaseBrokenAfterStartUp)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &)> breakIt;
    } breakages[] = {
        {"signature gone", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // ReadWrite opens without truncating, so only the first four bytes are overwritten.
             file.write("XXXX");
         }},
        {"file gone", [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const auto &breakage : breakages) {
        SCOPED_TRACE(breakage.name);
        // Each breakage gets its own database, so removing the file in one round leaves the next
        // intact.
        TestDatabase fresh;
        // The app folder is pointed at the fresh database's folder and rebuild follows, so the
        // commands work on the fresh files.
        state.AppDir = fresh.appDir() + QLatin1Char('/');
        QDir(state.AppDir).mkdir("folders");
        rebuild();
        ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;1"), one("registred=1"));
        breakage.breakIt(fresh.path());
        const QByteArray broken = fresh.fileBytes();
        const QStringList tree = treeOf(fresh.appDir());

        // The database commands fail as the store would; the rest run.
        const struct
        {
            const char *command;
            const char *args;
            QStringList replies;
        } cases[] = {
            {"addUser", "Анна;Котова;б;пароль;1", one("registred=false")},
            {"validateUser", "Петров;Иван;а;секрет", one("validated=false")},
            {"getUsersData", "", one("UsersData=nil")},
            {"getUserResults", "1", one("UserResults=nil")},
            {"addTestResult", "1;1;1;70;1;x", one("ResultAdded=false")},
            {"deleteUser", "1", one("UserDeleted=false")},
            {"setPassword", "1;новый", {}},
            {"askLogin", "", one("askedLogin = nil")},
            {"getUsersFiles", "", one("UsersFiles=")},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.command);
            EXPECT_EQ(send(c.command, c.args), c.replies);
        }
        EXPECT_EQ(fresh.fileBytes(), broken);
        // For "file gone" the bytes are empty and the file must not reappear, so no command
        // recreates the database.
        EXPECT_EQ(QFileInfo::exists(fresh.path()), !broken.isEmpty());
        EXPECT_EQ(treeOf(fresh.appDir()), tree);
        EXPECT_FALSE(QFileInfo::exists(desktopLink("Котова Анна")));

        // Commands that need no database keep working: debug shows its message, clearUserData logs
        // out and app_exit closes the window.
        send("debug", "всё ещё здесь");
        EXPECT_EQ(messages(), QList<RecordingMessenger::Message>({{Kind::Plain, "всё ещё здесь"}}));
        ASSERT_EQ(login().CurrentUserId, 1);
        EXPECT_TRUE(send("clearUserData").isEmpty());
        EXPECT_EQ(login().CurrentUserId, 0);
        const int closed = window.closed;
        send("app_exit", "0");
        EXPECT_EQ(window.closed, closed + 1);
    }
}

// debug keeps HTML and '&' as text and drops quotes; Cyrillic survives but 'Ω' becomes '?', and an
// empty argument still shows an empty message.
TEST_F(CommandsTest, DebugShowsTheArgumentTextAsAPlainMessage)
{
    const struct
    {
        const char *args;
        const char *shown;
    } cases[] = {
        {"<b>жирный</b> & \"кавычки\"", "<b>жирный</b> & кавычки"},
        {"Ωmega", "?mega"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_TRUE(send("debug", QString::fromUtf8(c.args)).isEmpty());
        EXPECT_EQ(messages(), QList<RecordingMessenger::Message>({{Kind::Plain, QString::fromUtf8(c.shown)}}));
    }
}

// Command names match exactly: other case, a space or an extra character makes no command, and
// such a name answers nothing, stores no user, leaves the window open and writes no settings file.
TEST_F(CommandsTest, NamesThatAreNoCommandDoNothing)
{
    for (const char *name : {"adduser", "AddUser", "addUser ", " addUser", "app_exit2", "APP_EXIT", "",
                             "getusersfiles"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(send(QString::fromUtf8(name), "Иван;Петров;а;секрет;1").isEmpty());
        EXPECT_TRUE(messages().isEmpty());
    }
    EXPECT_EQ(send("getUsersData"), one("UsersData=nil"));
    EXPECT_EQ(window.closed, 0);
    EXPECT_TRUE(treeOf(folders()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(services.settingsPath));
}

TEST_F(CommandsTest, AppExitRemembersOrForgetsTheLoginAndAlwaysStoresTheSize)
{
    const QString ini = services.settingsPath;
    EXPECT_EQ(send("askLogin"), one("askedLogin = nil"));

    // With four fields the login is remembered: each field goes encrypted into UserSettings, and
    // the window size goes to GeneralSettings as FWid and FHei.
    EXPECT_TRUE(send("app_exit", "Петров;Иван;а;секрет").isEmpty());
    EXPECT_EQ(window.closed, 1);
    const struct
    {
        const char *key;
        const char *plain;
    } stored[] = {{"LastSurname", "Петров"}, {"LastName", "Иван"}, {"LastClass", "а"}, {"LastPassword", "секрет"}};
    for (const auto &s : stored) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(iniValue(ini, "UserSettings", s.key), EncryptString(QString::fromUtf8(s.plain), kDefaultKey));
    }
    EXPECT_EQ(iniValue(ini, "GeneralSettings", "FWid"), "1024");
    EXPECT_EQ(iniValue(ini, "GeneralSettings", "FHei"), "740");
    const QByteArray bytes = fileBytes(ini);
    // Neither the password nor the surname appears in plain text anywhere in the file.
    EXPECT_FALSE(bytes.contains(QByteArray("секрет")) || bytes.contains(QByteArray("Петров")));
    // Group and others must get neither read nor write permission on the file.
    EXPECT_EQ(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // The next run of the program offers it back.
    rebuild();
    // askLogin ignores its argument; a found login comes back without spaces around '=', unlike
    // "askedLogin = nil".
    EXPECT_EQ(send("askLogin", "ignored"), one("askedLogin=Петров;Иван;а;секрет"));

    window.size = QSize(800, 595);
    // The quotes around 0 are stripped, and "0" forgets the login: all four keys go while the new
    // size is stored.
    EXPECT_TRUE(send("app_exit", "\"0\"").isEmpty());
    EXPECT_EQ(window.closed, 2);
    for (const auto &s : stored)
        EXPECT_EQ(iniValue(ini, "UserSettings", s.key), "<absent>") << s.key;
    EXPECT_EQ(iniValue(ini, "GeneralSettings", "FWid"), "800");
    EXPECT_EQ(iniValue(ini, "GeneralSettings", "FHei"), "595");
    EXPECT_EQ(send("askLogin"), one("askedLogin = nil"));
}

// All four keys must be present in UserSettings; section and key names match in any case, present
// but empty values still count, and keys in another section do not.
TEST_F(CommandsTest, AskLoginNeedsAllFourKeysInTheirSection)
{
    const QString surname = EncryptString("Петров", kDefaultKey);
    const QString name = EncryptString("Иван", kDefaultKey);
    const QString letter = EncryptString("а", kDefaultKey);
    const QString password = EncryptString("секрет", kDefaultKey);
    const struct
    {
        const char *name;
        QString file;
        QString reply;
    } cases[] = {
        {"four empty values", "[UserSettings]\nLastSurname=\nLastName=\nLastClass=\nLastPassword=\n", "askedLogin=;;;"},
        {"three keys", "[UserSettings]\nLastSurname=" + surname + "\nLastName=" + name + "\nLastClass=" + letter + "\n",
         "askedLogin = nil"},
        {"names in other case",
         "[usersettings]\nLASTSURNAME=" + surname + "\nlastname=" + name + "\nLastclass=" + letter
             + "\nlastPassword=" + password + "\n",
         "askedLogin=Петров;Иван;а;секрет"},
        {"another section",
         "[GeneralSettings]\nLastSurname=" + surname + "\nLastName=" + name + "\nLastClass=" + letter
             + "\nLastPassword=" + password + "\n",
         "askedLogin = nil"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(services.settingsPath, c.file.toUtf8()));
        EXPECT_EQ(send("askLogin"), one(c.reply));
    }
}

// app_exit rewrites only what it stores: the comment line, the other section's key and the old
// login stay.
TEST_F(CommandsTest, AppExitKeepsTheRestOfTheSettingsFile)
{
    const QString old = EncryptString("Старый", kDefaultKey);
    const QByteArray file = QStringLiteral("; настройки\n[GeneralSettings]\nDatabasePassword=тайна\n"
                                           "[UserSettings]\nLastSurname=%1\nLastName=%1\nLastClass=%1\n"
                                           "LastPassword=%1\n")
                                .arg(old)
                                .toUtf8();
    ASSERT_TRUE(writeBytes(services.settingsPath, file));
    // Half a login is not remembered: the one before stays.
    EXPECT_TRUE(send("app_exit", "Петров;Иван;а").isEmpty());
    EXPECT_EQ(window.closed, 1);
    const QString text = QString::fromUtf8(fileBytes(services.settingsPath));
    EXPECT_TRUE(text.startsWith("; настройки\n[GeneralSettings]\nDatabasePassword=тайна\n")) << text.toStdString();
    // All four keys held the same encrypted "Старый", so four occurrences show none was
    // overwritten by the half login.
    EXPECT_EQ(text.count(old), 4);
    // The size is stored even though the login was not.
    EXPECT_EQ(iniValue(services.settingsPath, "GeneralSettings", "FWid"), "1024");
}

// A CipherKey in the program settings' GeneralSettings replaces the default key; rebuild makes the
// dispatcher read it.
TEST_F(CommandsTest, TheCipherKeyComesFromTheProgramSettings)
{
    programSettings.setValue("GeneralSettings", "CipherKey", "ДРУГОЙ_КЛЮЧ");
    rebuild();
    send("app_exit", "Петров;Иван;а;секрет");
    EXPECT_EQ(iniValue(services.settingsPath, "UserSettings", "LastSurname"), EncryptString("Петров", "ДРУГОЙ_КЛЮЧ"));
    EXPECT_NE(EncryptString("Петров", "ДРУГОЙ_КЛЮЧ"), EncryptString("Петров", kDefaultKey));
    // askLogin decrypts with that same key, so the login comes back in plain text.
    EXPECT_EQ(send("askLogin"), one("askedLogin=Петров;Иван;а;секрет"));
}

// Whether the settings path lies below a regular file or is itself a folder, app_exit still closes
// the window, shows no message and leaves both untouched.
TEST_F(CommandsTest, AppExitClosesTheWindowWhenTheSettingsCannotBeWritten)
{
    const QString blocker = settingsFolder.filePath("a file");
    ASSERT_TRUE(writeBytes(blocker, "not a folder"));
    const QString folderInstead = settingsFolder.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folderInstead));
    const struct
    {
        const char *name;
        QString path;
    } cases[] = {
        {"below a file", blocker + "/velorix.ini"},
        {"a folder", folderInstead},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        services.settingsPath = c.path;
        rebuild();
        const int closed = window.closed;
        EXPECT_TRUE(send("app_exit", "Петров;Иван;а;секрет").isEmpty());
        EXPECT_EQ(window.closed, closed + 1);
        EXPECT_TRUE(messages().isEmpty());
    }
    EXPECT_EQ(fileBytes(blocker), "not a folder");
    EXPECT_TRUE(QFileInfo(folderInstead).isDir());
    EXPECT_TRUE(QDir(folderInstead).isEmpty());
}

// Runs password-bearing commands on success and failure paths with every velorix category enabled,
// then checks no logged line holds a password or its ciphertext.
TEST_F(CommandsTest, PasswordsNeverReachTheLog)
{
    // Static because the handler must be a captureless lambda to convert to a QtMessageHandler
    // function pointer.
    static QStringList logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("velorix.*=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &context, const QString &text) {
            logged << QString::fromLatin1(context.category) + QLatin1Char(' ') + text;
        });

    send("addUser", "Иван;Петров;а;Пароль_1;1");
    send("validateUser", "Петров;Иван;а;Пароль_1");
    send("setPassword", "1;Пароль_2");
    send("app_exit", "Петров;Иван;а;Пароль_2");
    // Failing paths log the most.
    QFile(db.path()).remove();
    send("validateUser", "Петров;Иван;а;Пароль_2");
    send("addUser", "Анна;Котова;б;Пароль_3;1");
    send("setPassword", "1;Пароль_3");
    // A folder as settings path makes app_exit's write fail.
    services.settingsPath = settingsFolder.path();
    rebuild();
    send("app_exit", "Петров;Иван;а;Пароль_3");

    // Handler and filter rules are restored before the ASSERT below can end the test, so they
    // never stay installed for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // An empty log would let the loop pass without checking anything.
    ASSERT_FALSE(logged.isEmpty()) << "nothing was logged, so nothing was checked";
    for (const QString &line : logged) {
        for (const QString &secret : {QStringLiteral("Пароль_"), EncryptString("Пароль_1", kDefaultKey),
                                      EncryptString("Пароль_2", kDefaultKey)})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

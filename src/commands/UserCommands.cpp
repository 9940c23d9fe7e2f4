#include "UserCommands.h"

#include "CommandDispatcher.h"
#include "CommandLog.h"
#include "CommandSupport.h"
#include "LoginState.h"
#include "Messenger.h"
#include "SharedState.h"
#include "ShellWindow.h"

#include <DesktopShortcuts.h>
#include <IniSettings.h>
#include <uCrypto.h>
#include <uDBTransaction.h>
#include <uMisc.h>

#include <algorithm>

namespace velorix {

using namespace commands;

namespace {

const QString kNetyBasi = QStringLiteral("nety_basi");
const QString kFalse = QStringLiteral("false");
const QString kNil = QStringLiteral("nil");
const QString kUserSettings = QStringLiteral("UserSettings");
const QString kGeneralSettings = QStringLiteral("GeneralSettings");
// Written together and deleted together, in this order.
const QString kLoginKeys[] = {QStringLiteral("LastSurname"), QStringLiteral("LastName"),
                              QStringLiteral("LastClass"), QStringLiteral("LastPassword")};

// A control character cannot stand in a folder or link name: NUL ends the
// name at the file system, a line break would add lines to the desktop link.
bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The window closes on every path out of "app_exit", also when the settings
// could not be written or raised.
class CloseAtEnd
{
public:
    explicit CloseAtEnd(ShellWindow *window) : m_window(window) {}
    ~CloseAtEnd()
    {
        if (m_window)
            m_window->closeShellWindow();
    }
    CloseAtEnd(const CloseAtEnd &) = delete;
    CloseAtEnd &operator=(const CloseAtEnd &) = delete;

private:
    ShellWindow *m_window;
};

} // namespace

UserCommands::UserCommands(CommandDispatcher &dispatcher, LoginState &login,
                           const ShellCommandServices &services)
    : m_dispatcher(dispatcher)
    , m_login(login)
    , m_services(services)
{
    const CommandDispatcher::MemberCommand<UserCommands> table[] = {
        {"debug", &UserCommands::debug},
        {"askLogin", &UserCommands::askLogin},
        {"addUser", &UserCommands::addUser},
        {"validateUser", &UserCommands::validateUser},
        {"getUsersData", &UserCommands::getUsersData},
        {"clearUserData", &UserCommands::clearUserData},
        {"getUserResults", &UserCommands::getUserResults},
        {"addTestResult", &UserCommands::addTestResult},
        {"deleteUser", &UserCommands::deleteUser},
        {"setPassword", &UserCommands::setPassword},
        {"app_exit", &UserCommands::appExit},
    };
    m_dispatcher.registerMembers(this, table);
}

void UserCommands::reply(const QString &text)
{
    sendReply(m_dispatcher.replies(), text);
}

TDBTransaction *UserCommands::database(const Command &command, const QString &prefix,
                                       const QString &failure)
{
    if (!m_dispatcher.state().DatabaseAvailable) {
        reply(prefix + kNetyBasi);
        return nullptr;
    }
    TDBTransaction *transaction = transactionOf(command);
    if (!transaction)
        reply(prefix + failure);
    return transaction;
}

void UserCommands::debug(const Command &command)
{
    m_dispatcher.messenger().plain(command.argument);
}

void UserCommands::askLogin(const Command &command)
{
    const QString nobody = QStringLiteral("askedLogin = nil");
    if (m_services.settingsPath.isEmpty()) {
        reply(nobody);
        return;
    }
    IniSettings settings(m_services.settingsPath);
    if (!settings.load()) {
        qCWarning(lcCommand).noquote() << "settings file not read:" << settings.errorString();
        reply(nobody);
        return;
    }
    for (const QString &key : kLoginKeys) {
        if (!settings.contains(kUserSettings, key)) {
            reply(nobody);
            return;
        }
    }
    const QString cipherKey = cipherKeyOf(command);
    QStringList login;
    for (const QString &key : kLoginKeys)
        login << DecryptString(settings.value(kUserSettings, key), cipherKey);
    reply(QStringLiteral("askedLogin=") + login.join(QLatin1Char(';')));
}

void UserCommands::addUser(const Command &command)
{
    const QString prefix = QStringLiteral("registred=");
    TDBTransaction *transaction = database(command, prefix, kFalse);
    if (!transaction)
        return;
    const QStringList f = fields(command.argument, QLatin1Char(';'));
    if (f.size() < 5) {
        reply(prefix + kFalse);
        return;
    }
    const QString &firstName = f.at(0);
    const QString &surname = f.at(1);
    // The store keeps the letter's first character only; the folder, the link
    // and a later login must name the same class.
    const QString classLetter = f.at(2).left(1);
    // A name that would put the folder elsewhere, or that no folder or link
    // can carry, is refused before anything is stored.
    if (classLetter.isEmpty() || holdsControlCharacter(firstName) || holdsControlCharacter(surname)
        || holdsControlCharacter(f.at(2)) || PupilNameEscapesRoot(surname, firstName, classLetter)) {
        reply(prefix + kFalse);
        return;
    }

    const QString record = QStringList{firstName,
                                       QStringLiteral("Батькович"),
                                       surname,
                                       QStringLiteral("1.1.2001"),
                                       firstName,
                                       f.at(3),
                                       f.at(2),
                                       QStringLiteral("true"),
                                       QStringLiteral("true"),
                                       QStringLiteral("8"),
                                       QStringLiteral("0")}
                               .join(QLatin1Char(';'));
    qint32 id = 0;
    if (transaction->addUser(record, id) != StoreOutcome::Done || id <= 0) {
        reply(prefix + kFalse);
        return;
    }

    const QString pupil = surname + QLatin1Char(' ') + firstName;
    const QString folderName = QStringLiteral("8") + classLetter + QLatin1Char('\\') + pupil;
    CreateUserFolder(personalRoot(m_dispatcher.state().AppDir), folderName);
    if (f.at(4) == QLatin1String("1") && m_services.shortcuts) {
        m_services.shortcuts->CreateDesktopShortcut(personalRoot(m_dispatcher.state().AppDir)
                                                    + QStringLiteral("8") + classLetter
                                                    + QLatin1Char('/') + pupil);
    }
    // While user 1 is logged in, registering pupils keeps user 1 logged in.
    if (m_login.CurrentUserId != 1) {
        m_login.CurrentUserId = id;
        m_login.CurrentUserFolderName = folderName;
    }
    reply(prefix + QString::number(id));
}

void UserCommands::validateUser(const Command &command)
{
    const QString prefix = QStringLiteral("validated=");
    TDBTransaction *transaction = database(command, prefix, kFalse);
    if (!transaction)
        return;
    UserRecord user;
    if (transaction->validateUser(command.argument, user) != StoreOutcome::Done) {
        reply(prefix + kFalse);
        return;
    }
    m_login.CurrentUserId = user.id;
    m_login.CurrentUserFolderName = personalFolderName(user);
    reply(prefix + userRecordText(user));
}

void UserCommands::getUsersData(const Command &command)
{
    const QString prefix = QStringLiteral("UsersData=");
    TDBTransaction *transaction = database(command, prefix, kNil);
    if (!transaction)
        return;
    QList<UserSummary> users;
    const bool found = transaction->users(users) == StoreOutcome::Done;
    reply(prefix + (found ? userListText(users) : kNil));
}

void UserCommands::clearUserData(const Command &)
{
    if (!m_dispatcher.state().DatabaseAvailable)
        return;
    m_login = LoginState();
}

void UserCommands::getUserResults(const Command &command)
{
    const QString prefix = QStringLiteral("UserResults=");
    TDBTransaction *transaction = database(command, prefix, kNil);
    if (!transaction)
        return;
    QList<TestResult> results;
    const bool found = transaction->userResults(command.argument, results) == StoreOutcome::Done;
    reply(prefix + (found ? resultListText(results) : kNil));
}

void UserCommands::addTestResult(const Command &command)
{
    const QString prefix = QStringLiteral("ResultAdded=");
    TDBTransaction *transaction = database(command, prefix, kFalse);
    if (!transaction)
        return;
    const bool added = transaction->addTestResult(command.argument) == StoreOutcome::Done;
    reply(prefix + (added ? QStringLiteral("true") : kFalse));
}

void UserCommands::deleteUser(const Command &command)
{
    const QString prefix = QStringLiteral("UserDeleted=");
    TDBTransaction *transaction = database(command, prefix, kFalse);
    if (!transaction)
        return;
    // The record names the folder and the link that go with the user.
    UserRecord record;
    if (transaction->validateUser(command.argument, record) != StoreOutcome::Done
        || transaction->deleteUser(command.argument) != StoreOutcome::Done) {
        reply(prefix + kFalse);
        return;
    }

    const QString user = record.surname + QLatin1Char(' ') + record.name;
    const QString classFolder = record.classNumber + record.classLetter;
    // Without class number and letter the two separators meet, which names
    // the folder of a user without a class.
    const QString folderName = classFolder.isEmpty() ? user : classFolder + QLatin1Char('/') + user;
    QList<qint32> owners;
    if (FolderNameEscapesRoot(folderName)) {
        // Never made by a registration; nothing of the user's lies there.
        qCWarning(lcCommand) << "user" << record.id << "has no personal folder inside the root";
    } else if (transaction->folderOwners(folderName, owners) != StoreOutcome::NothingFound) {
        // The folder and the link also serve another pupil (or that cannot be
        // told): they stay, only the record went.
        qCWarning(lcCommand) << "folder of user" << record.id << "kept: it is not his alone";
        reply(prefix + QStringLiteral("true"));
        return;
    } else {
        // Raises when the folder resists: the command ends without a reply
        // and the link stays, as the removal did not finish.
        const QString root = personalRoot(m_dispatcher.state().AppDir);
        DeleteFolderTree(root + folderName, root);
    }
    if (m_services.shortcuts)
        m_services.shortcuts->DeleteDesktopShortcut(user);
    reply(prefix + QStringLiteral("true"));
}

void UserCommands::setPassword(const Command &command)
{
    if (!m_dispatcher.state().DatabaseAvailable)
        return;
    if (TDBTransaction *transaction = transactionOf(command))
        transaction->setPassword(command.argument);
}

void UserCommands::appExit(const Command &command)
{
    const CloseAtEnd close(m_services.window);
    writeExitSettings(command);
}

void UserCommands::writeExitSettings(const Command &command)
{
    if (m_services.settingsPath.isEmpty())
        return;
    IniSettings settings(m_services.settingsPath);
    // A file that exists but cannot be read is not replaced by what little
    // this command knows: its other settings would be lost.
    if (!settings.load()) {
        qCWarning(lcCommand).noquote() << "settings file not read, left as it is:"
                                       << settings.errorString();
        return;
    }
    if (command.argument == QLatin1String("0")) {
        for (const QString &key : kLoginKeys)
            settings.remove(kUserSettings, key);
    } else {
        const QStringList f = fields(command.argument, QLatin1Char(';'));
        // Half a login is not remembered; the one before stays.
        if (f.size() >= 4) {
            const QString cipherKey = cipherKeyOf(command);
            for (int i = 0; i < 4; ++i)
                settings.setValue(kUserSettings, kLoginKeys[i], EncryptString(f.at(i), cipherKey));
        }
    }
    if (m_services.window) {
        const QSize size = m_services.window->outerSize();
        settings.setValue(kGeneralSettings, QStringLiteral("FWid"), QString::number(size.width()));
        settings.setValue(kGeneralSettings, QStringLiteral("FHei"), QString::number(size.height()));
    }
    if (!settings.save())
        qCWarning(lcCommand).noquote() << "settings file not written:" << settings.errorString();
}

} // namespace velorix

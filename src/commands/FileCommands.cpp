#include "FileCommands.h"

#include "CommandDispatcher.h"
#include "CommandLog.h"
#include "CommandSupport.h"
#include "LoginState.h"
#include "Messenger.h"
#include "PlayerSet.h"
#include "ReportPrinter.h"
#include "SharedState.h"

#include <MediaNaming.h>
#include <Path.h>
#include <uDecryptor.h>
#include <uMediaTypes.h>
#include <uMisc.h>

#include <QFileInfo>

#include <cmath>

namespace velorix {

using namespace commands;

FileCommands::FileCommands(CommandDispatcher &dispatcher, const LoginState &login,
                           const ShellCommandServices &services)
    : m_dispatcher(dispatcher)
    , m_login(login)
    , m_services(services)
{
    const CommandDispatcher::MemberCommand<FileCommands> table[] = {
        {"open_file", &FileCommands::openFile},
        {"save_file", &FileCommands::saveFile},
        {"save_test_to_html", &FileCommands::saveTestToHtml},
        {"print_test_result", &FileCommands::printTestResult},
        {"getUsersFiles", &FileCommands::getUsersFiles},
    };
    m_dispatcher.registerMembers(this, table);
}

QString FileCommands::appDir() const
{
    return m_dispatcher.state().AppDir;
}

void FileCommands::openFile(const Command &command)
{
    const QStringList f = fields(command.argument, QLatin1Char(' '));
    // Without a media type there is nothing to open.
    if (f.size() < 2)
        return;
    const QString &fileName = f.at(0);
    const QString &mediaType = f.at(1);
    // Words after the third are not used: an object name is one word.
    const QString objectName = f.value(2);

    int result = PlayerSet::NoViewer;
    // A "browse" name is an address for the system, not a file in a folder.
    if (mediaType != QLatin1String("browse") && !path::staysInside(fileName)) {
        result = PlayerSet::CannotPlay;
    } else if (m_services.players) {
        try {
            result = m_services.players->Open(fileName, mediaType, objectName,
                                              m_login.CurrentUserFolderName);
        } catch (...) {
            result = PlayerSet::ViewerFailed;
        }
    }

    reportOpenResult(m_dispatcher.messenger(), result);
}

void FileCommands::saveFile(const Command &command)
{
    const TMediaObjects &media = mediaOf(command);
    const QString contentDir = m_dispatcher.state().ContentDir;
    const QString &folderName = m_login.CurrentUserFolderName;

    const QStringList f = fields(command.argument, QLatin1Char(';'));
    // The first field is not used; the nearest whole number of triples follow.
    const int triples = int(std::lround((f.size() - 1) / 3.0));
    TDecryptor decoder;
    bool success = true;
    for (int i = 0; i < triples; ++i) {
        // A triple that lacks a field ends the command silently; earlier copies stay.
        if (3 * i + 3 >= f.size())
            return;
        const QString &fileName = f.at(3 * i + 1);
        const QString &mediaType = f.at(3 * i + 2);
        const QString &objectName = f.at(3 * i + 3);

        const QString title = media.TypeTitle(mediaType);
        if (title.isEmpty()) {
            m_dispatcher.messenger().warning(QStringLiteral("Формат сообщения неверен."));
            return;
        }
        // Found as Windows finds them: the type's folder and the file each by
        // exact name first, else ignoring letter case.
        const QString typeFolder = path::coursePath(contentDir, media.TypeFolder(mediaType));
        const QString source = path::coursePath(typeFolder, fileName);
        // The last dot's, not the first's: the copy keeps a four-letter
        // extension whole, and the decoder is typed with it.
        const QString extension = lastExtension(fileName);
        const QString copyName = title + QLatin1Char('_') + objectName
            + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        if (source.isEmpty() || !path::isBareName(copyName) || !QFileInfo::exists(source)
            || !ensurePersonalFolder(appDir(), folderName)) {
            success = false;
            continue;
        }
        // Into the folder as it was opened, where it really is: a link
        // swapped in for a level afterwards cannot take the copy elsewhere.
        const FolderHandle personal = openPersonalFolder(appDir(), folderName);
        if (!personal.isOpen()) {
            success = false;
            continue;
        }
        decoder.setSourceRoot(typeFolder);
        decoder.setTargetRoot(personal.handlePath());
        if (!decoder.DecodeToFile(source, personal.handlePath() + QLatin1Char('/') + copyName, QByteArray(),
                                  extension)) {
            qCWarning(lcCommand).noquote() << "not copied:" << decoder.errorString();
            success = false;
        }
    }
    if (success)
        m_dispatcher.messenger().information(
            QStringLiteral("Файлы успешно скопированы в Вашу личную директорию."));
    else
        m_dispatcher.messenger().warning(QStringLiteral("Не все файлы были удачно скопированы."));
}

void FileCommands::saveTestToHtml(const Command &command)
{
    const QStringList f = fields(command.argument, QLatin1Char('|'));
    // Text after a second "|" is not part of the report.
    const bool saved = f.size() >= 2 && path::isBareName(f.at(0))
                       && ensurePersonalFolder(appDir(), m_login.CurrentUserFolderName)
                       && writeReportFile(appDir(), m_login.CurrentUserFolderName, f.at(0), f.at(1));
    if (saved)
        m_dispatcher.messenger().plain(
            QStringLiteral("Результаты теста были успешно сохранены в Вашу личную папку."));
    else
        m_dispatcher.messenger().plain(QStringLiteral("Не удалось сохранить результаты теста."));
}

void FileCommands::printTestResult(const Command &command)
{
    const QString folder = personalFolder(appDir(), m_login.CurrentUserFolderName);
    const QString scratch = QStringLiteral("tmp.html");
    if (!ensurePersonalFolder(appDir(), m_login.CurrentUserFolderName)
        || !writeReportFile(appDir(), m_login.CurrentUserFolderName, scratch, command.argument)) {
        qCWarning(lcCommand) << "print scratch file not written";
        return;
    }
    // The scratch file stays for the printer to read after this command.
    if (m_services.printer)
        m_services.printer->printLater(folder + QLatin1Char('/') + scratch);
}

void FileCommands::getUsersFiles(const Command &command)
{
    const TMediaObjects &media = mediaOf(command);
    QStringList labels;
    // Hidden entries too; folders add nothing; the file system's order. A
    // personal folder that really lies outside the root lists nothing.
    const TitleLookup lookup = [&media](const QString &title) { return media.TitleToType(title); };
    for (const QString &name : openPersonalFolder(appDir(), m_login.CurrentUserFolderName).fileNames())
        labels << FileLabel(name, lookup);
    sendReply(m_dispatcher.replies(), QStringLiteral("UsersFiles=") + labels.join(QLatin1Char(';')));
}

} // namespace velorix

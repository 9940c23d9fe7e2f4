/*
 * Shared helpers for the command handlers. They reach the per-command objects through a downcast
 * and fall back to process-wide defaults when a command carries another kind of objects. They also
 * derive personal folder paths below the application directory, create those folders, and write
 * into them only through an opened folder handle.
 */
#include "CommandSupport.h"

#include "CommandDispatcher.h"
#include "ReplySink.h"
#include "ReportEncoding.h"
#include "ShellCommandObjects.h"

#include <CodePage.h>
#include <Settings.h>
#include <StoreConfig.h>
#include <TextFields.h>
#include <uMisc.h>

#include <Path.h>
#include <SafeFile.h>

#include <QFileInfo>

namespace velorix::commands {

namespace {

const ShellCommandObjects *shellObjects(const Command &command)
{
    // Null when the command's objects are of another CommandObjects type; every accessor below
    // treats that as having no shell objects.
    return dynamic_cast<const ShellCommandObjects *>(&command.objects);
}

} // namespace

TDBTransaction *transactionOf(const Command &command)
{
    const ShellCommandObjects *objects = shellObjects(command);
    return objects ? objects->Transaction.get() : nullptr;
}

const TMediaObjects &mediaOf(const Command &command)
{
    if (const ShellCommandObjects *objects = shellObjects(command))
        return objects->Media;
    // Built once, on first use, and shared by every command without shell objects.
    static const TMediaObjects catalogue;
    return catalogue;
}

QString cipherKeyOf(const Command &command)
{
    if (const ShellCommandObjects *objects = shellObjects(command))
        return objects->CipherKey;
    // Without shell objects, the key comes from a configuration with no file and in-memory
    // settings.
    return StoreConfig::forFile(QString(), MemorySettings()).cipherKey;
}

QStringList fields(const QString &text, QChar separator)
{
    QStringList list;
    SplitString(list, text, separator);
    return list;
}

void sendReply(ReplySink &replies, const QString &reply)
{
    // One variable: what follows the first "=" is its value, even where the
    // value holds "&" or "=" of a stored name or a file's name.
    const QString text = squeezeToCp1251(reply);
    // For example, "a=b=c" gives the name "a" and the value "b=c"; text without "=" becomes a name
    // with an empty value.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        replies.sendVariable(text, QString());
    else
        replies.sendVariable(text.left(eq), text.mid(eq + 1));
}

QString personalRoot(const QString &appDir)
{
    return path::withTrailingSeparator(path::localPath(appDir)) + QStringLiteral("folders/");
}

QString personalFolder(const QString &appDir, const QString &folderName)
{
    const QString root = personalRoot(appDir);
    if (folderName.isEmpty())
        return root.chopped(1);
    return path::join(root, folderName);
}

FolderHandle openPersonalFolder(const QString &appDir, const QString &folderName)
{
    // An empty path means there is no folder, so nothing is opened.
    if (personalFolder(appDir, folderName).isEmpty())
        return FolderHandle();
    // Each level a real folder: a link there, even to another pupil's
    // folder, is nobody's personal folder.
    return OpenUserFolder(personalRoot(appDir), folderName);
}

bool ensurePersonalFolder(const QString &appDir, const QString &folderName)
{
    const QString folder = personalFolder(appDir, folderName);
    if (folder.isEmpty())
        return false;
    // Creation happens only when the folder is missing. The final open still decides the result,
    // so an existing folder that fails to open yields false.
    if (!QFileInfo(folder).isDir())
        CreateUserFolder(personalRoot(appDir), folderName);
    return openPersonalFolder(appDir, folderName).isOpen();
}

bool writeReportFile(const QString &appDir, const QString &folderName, const QString &fileName,
                     const QString &text)
{
    if (!path::isBareName(fileName))
        return false;
    const FolderHandle folder = openPersonalFolder(appDir, folderName);
    SafeFile file(folder, fileName, SharedFilePermissions);
    // Short-circuits: nothing is written unless the file opened, and commit runs only after a
    // successful write. The CR LF is appended before the bytes are encoded.
    return file.open() && file.write(reportBytes(text + QStringLiteral("\r\n"))) && file.commit();
}

} // namespace velorix::commands

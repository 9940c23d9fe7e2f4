/*
 * Gives the course shell's commands the helpers they share: reaching a command's transaction,
 * media catalogue and cipher key, with fallbacks when its objects are not ShellCommandObjects;
 * splitting and sending replies; and checking names the movie sends before a path is built from
 * them. personalRoot, personalFolder and ensurePersonalFolder build on one another in that order,
 * and writeReportFile checks its name with leavesFolder before it writes anything.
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

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace velorix::commands {

namespace {

const ShellCommandObjects *shellObjects(const Command &command)
{
    // dynamic_cast yields null when the command carries some other kind of objects; each accessor
    // below falls back then.
    return dynamic_cast<const ShellCommandObjects *>(&command.objects);
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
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
    // A function-local static: one default-constructed catalogue, built on first use and shared by
    // every command without shell objects.
    static const TMediaObjects catalogue;
    return catalogue;
}

QString cipherKeyOf(const Command &command)
{
    if (const ShellCommandObjects *objects = shellObjects(command))
        return objects->CipherKey;
    // Without shell objects the key is the store configuration's for no file over a default
    // MemorySettings.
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
    // Only the first "=" splits: "name=a=b" sends variable "name" with value "a=b", and "done"
    // without any "=" sends "done" with an empty value.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        replies.sendVariable(text, QString());
    else
        replies.sendVariable(text.left(eq), text.mid(eq + 1));
}

QString localPath(const QString &path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool leavesFolder(const QString &name, bool bareOnly)
{
    if (name.isEmpty() || isSeparator(name.at(0)))
        return true;
    // "C:..." names a drive on the system the course was made for.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return true;
    // What the two checks above leave is asked of the host's own rules, after backslashes have
    // become slashes.
    if (QDir::isAbsolutePath(localPath(name)))
        return true;
    if (bareOnly) {
        // For example "report.txt" stays, while "sub/report.txt", "sub\report.txt" and ".." leave.
        return std::any_of(name.begin(), name.end(), isSeparator) || name == QLatin1String(".")
               || name == QLatin1String("..");
    }
    // Only a whole level counts: "a\..\b" becomes "a/../b" and leaves, while "a..b" stays.
    const QStringList levels = localPath(name).split(QLatin1Char('/'));
    return levels.contains(QStringLiteral(".."));
}

QString personalRoot(const QString &appDir)
{
    const QString dir = localPath(appDir);
    // A "/" is added only when missing: "/opt/v" and "/opt/v/" both give "/opt/v/folders/", and an
    // empty appDir gives the relative "folders/".
    return (dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'))
           + QStringLiteral("folders/");
}

QString personalFolder(const QString &appDir, const QString &folderName)
{
    const QString root = personalRoot(appDir);
    if (folderName.isEmpty())
        return root.chopped(1);
    if (FolderNameEscapesRoot(folderName))
        return QString();
    return root + localPath(folderName);
}

bool ensurePersonalFolder(const QString &appDir, const QString &folderName)
{
    const QString folder = personalFolder(appDir, folderName);
    if (folder.isEmpty())
        return false;
    // The outcome is judged by looking at the folder again afterwards, not by anything
    // CreateUserFolder reports.
    if (!QFileInfo(folder).isDir())
        CreateUserFolder(personalRoot(appDir), folderName);
    return QFileInfo(folder).isDir();
}

bool writeReportFile(const QString &folder, const QString &fileName, const QString &text)
{
    if (folder.isEmpty() || leavesFolder(fileName, true))
        return false;
    const QString path = folder + QLatin1Char('/') + fileName;
    const QFileInfo existing(path);
    // A link is refused even when it points at a regular file, so the write cannot land somewhere
    // the link leads.
    if (existing.isDir() || existing.isSymLink())
        return false;
    // The read-only attribute is the owner's write permission; it holds for
    // every user, also one the system would let write.
    if (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner))
        return false;
    // QSaveFile writes to a temporary file and puts it in place of `path` only at commit, so an
    // earlier file survives any failure before that.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = reportBytes(text + QStringLiteral("\r\n"));
    // A short write cancels, leaving the earlier file untouched.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace velorix::commands

#include "DesktopShortcutFiles.h"

#include <Path.h>
#include <SafeFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

namespace velorix {

namespace {

Q_LOGGING_CATEGORY(lcShortcuts, "velorix.shortcuts")

// The link is its owner's: the desktop it lies on is nobody else's.
constexpr QFile::Permissions LinkPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

const QString kLinkPrefix = QStringLiteral("Велорикс ");
const QString kLinkExtension = QStringLiteral(".desktop");

// A string value of a desktop entry: a pupil's name must never end its line
// and start a key of its own (an Exec= line would make the link a program).
QString entryValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Each character is copied or escaped on its own: "a\nb" becomes "a\\nb", and a backslash is
    // doubled so text already holding "\n" stays literal. A space only at the start becomes "\s",
    // since a desktop entry value loses its leading blanks. Other control characters have no
    // escape and turn into a space.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

QString lastLevel(const QString &target)
{
    const QString slashed = path::localPath(target);
    // With no "/" lastIndexOf gives -1, so the whole text is kept; a trailing "/" yields empty
    // text.
    return slashed.mid(slashed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

DesktopShortcutFiles::DesktopShortcutFiles(std::function<QString()> desktopFolder)
    : m_desktopFolder(std::move(desktopFolder))
{
}

QString DesktopShortcutFiles::systemDesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString DesktopShortcutFiles::linkFileName(const QString &lastLevel)
{
    const qsizetype dot = lastLevel.lastIndexOf(QLatin1Char('.'));
    // Only the last dot cuts: "group.7" gives the prefix + "group" + ".desktop", and ".hidden"
    // leaves nothing between prefix and extension.
    return kLinkPrefix + (dot < 0 ? lastLevel : lastLevel.left(dot)) + kLinkExtension;
}

QByteArray DesktopShortcutFiles::linkFileContent(const QString &target)
{
    const QString folder = path::absoluteClean(target);
    // FullyEncoded percent-encodes blanks and non-ASCII letters, so the URL line holds no raw
    // space or line break.
    const QString url = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    QString name = linkFileName(lastLevel(target));
    // The shown Name is the file name without ".desktop", so both always agree.
    name.chop(kLinkExtension.size());

    QString text;
    text += QLatin1String("[Desktop Entry]\n");
    text += QLatin1String("Version=1.0\n");
    text += QLatin1String("Type=Link\n");
    text += QLatin1String("Name=") + entryValue(name) + QLatin1Char('\n');
    text += QLatin1String("Comment=Description\n");
    text += QLatin1String("URL=") + entryValue(url) + QLatin1Char('\n');
    text += QLatin1String("Icon=folder\n");
    return text.toUtf8();
}

QString DesktopShortcutFiles::usableDesktopFolder() const
{
    // An empty std::function counts as no desktop folder, like an empty or non-folder path.
    const QString folder = m_desktopFolder ? m_desktopFolder() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    return folder;
}

void DesktopShortcutFiles::CreateDesktopShortcut(const QString &target)
{
    QString error;
    // Failures are only logged; the caller is never told.
    if (!writeShortcut(target, &error))
        qCWarning(lcShortcuts).noquote() << "desktop link not written:" << error;
}

bool DesktopShortcutFiles::writeShortcut(const QString &target, QString *error) const
{
    const QString desktop = usableDesktopFolder();
    if (desktop.isEmpty()) {
        if (error)
            *error = QStringLiteral("no desktop folder");
        return false;
    }
    const QString name = linkFileName(lastLevel(target));
    // A level that yields no bare file name writes nothing, so the link can't land outside the
    // desktop folder.
    if (!path::isBareName(name)) {
        if (error)
            *error = QStringLiteral("%1 is no file name").arg(name);
        return false;
    }
    // Desktops open only link files marked executable without asking.
    return saveFile(path::join(desktop, name), linkFileContent(target), LinkPermissions, error);
}

void DesktopShortcutFiles::DeleteDesktopShortcut(const QString &namePart)
{
    // The separator check comes first, so a namePart like "a/b" is refused even before
    // linkFileName cuts at its last dot.
    if (path::holdsSeparator(namePart) || !path::isBareName(linkFileName(namePart)))
        return;
    const QString desktop = usableDesktopFolder();
    if (desktop.isEmpty())
        return;
    // Named by the rule the link was made by, so a name with a dot finds its link.
    QFile::remove(QDir(desktop).filePath(linkFileName(namePart)));
}

} // namespace velorix

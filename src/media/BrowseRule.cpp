#include "BrowseRule.h"

#include <FolderHandle.h>
#include <Path.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

#include <optional>

namespace velorix {

namespace {

BrowseTarget refused(const QString &why)
{
    return {QUrl(), why};
}

// The scheme of `text` ("http" of "http://x"), or nothing. One letter
// before a colon is a drive, as in "C:\docs", not a scheme.
std::optional<QString> schemeOf(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 2)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        const bool letter = c.isLetter() && c.unicode() < 128;
        if (!letter && (i == 0 || !(c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
                                   || c == QLatin1Char('.'))))
            return std::nullopt;
    }
    return text.left(colon).toLower();
}

// Mail programs attach the local file such a field names.
bool attachesAFile(const QString &field)
{
    const QString key = QUrl::fromPercentEncoding(field.section(QLatin1Char('='), 0, 0).toUtf8()).trimmed();
    return key.compare(QLatin1String("attach"), Qt::CaseInsensitive) == 0
           || key.compare(QLatin1String("attachment"), Qt::CaseInsensitive) == 0;
}

BrowseTarget mailAddress(const QString &text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.path().isEmpty())
        return refused(QStringLiteral("no mail address"));
    if (url.hasQuery()) {
        QStringList kept;
        const QStringList fields = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
        for (const QString &field : fields)
            if (!attachesAFile(field))
                kept << field;
        if (kept.isEmpty())
            url.setQuery(QString());
        else
            url.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return {url, QString()};
}

BrowseTarget webAddress(const QString &text)
{
    // Tolerant as a browser's address bar: blanks and letters beyond ASCII
    // are encoded, not refused.
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return refused(QStringLiteral("no valid web address"));
    return {url, QString()};
}

// Types whose opening runs something rather than shows it. Scripts are
// filed below programs by the type database; the rest are named.
const char *const RunnableTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "application/x-java-archive",
    "application/ecmascript",
    "application/javascript",
    "text/x-python",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
};

QString runnableKind(const QMimeType &type)
{
    for (const char *runnable : RunnableTypes)
        if (type.inherits(QLatin1String(runnable)))
            return type.name();
    return QString();
}

// Judged by what the file holds, and by its name as well, since the system
// may open a file by its name.
QString whyNotADocument(QFile &file, const QString &name)
{
    const QByteArray start = file.peek(4);
    if (start.startsWith("#!"))
        return QStringLiteral("a script");
    if (start.startsWith("\x7f" "ELF"))
        return QStringLiteral("a program or library");
    if (start.startsWith("MZ"))
        return QStringLiteral("a Windows program");
    const QMimeDatabase types;
    const QString byContent = runnableKind(types.mimeTypeForData(&file));
    if (!byContent.isEmpty())
        return QStringLiteral("runnable content (%1)").arg(byContent);
    const QString byName = runnableKind(types.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
    if (!byName.isEmpty())
        return QStringLiteral("a runnable name (%1)").arg(byName);
    return QString();
}

// The file `relative` below `root`, checked as a document to hand over.
BrowseTarget document(const QString &root, const QString &relative, const QString &installDir)
{
    const path::FoundName found = path::findCourseName(root, relative);
    if (!found.exists)
        return refused(QStringLiteral("no such file"));
    const FolderHandle folder = FolderHandle::open(root);
    QFile file;
    QString error;
    // A regular file really lying below the root: no link leads out, no
    // pipe is waited on.
    if (!folder.isOpen() || !openFileForReading(file, found.path, &folder, &error))
        return refused(error.isEmpty() ? folder.errorString() : error);
    const QString real = QFileInfo(found.path).canonicalFilePath();
    if (real.isEmpty() || !path::isStrictlyBelow(real, folder.realPath()))
        return refused(QStringLiteral("lies outside the course"));
    // The store and the settings hold the secrets no course document needs.
    const QString database = QFileInfo(path::coursePath(installDir, QStringLiteral("database"))).canonicalFilePath();
    if (!database.isEmpty() && path::isStrictlyBelow(real, database))
        return refused(QStringLiteral("lies in the user database's folder"));
    if (real.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        return refused(QStringLiteral("a settings file"));
    const QString why = whyNotADocument(file, real);
    if (!why.isEmpty())
        return refused(why);
    return {QUrl::fromLocalFile(real), QString()};
}

// The part of the absolute `local` below `root`, or nothing.
std::optional<QString> below(const QString &local, const QString &root)
{
    if (root.isEmpty())
        return std::nullopt;
    for (const QString &prefix : {path::withTrailingSeparator(path::localPath(root)),
                                  path::withTrailingSeparator(path::absoluteClean(root))}) {
        if (local.startsWith(prefix))
            return local.mid(prefix.size());
    }
    return std::nullopt;
}

BrowseTarget localFile(const QString &name, const QString &contentDir, const QString &installDir)
{
    const QString local = path::localPath(name);
    if (local.isEmpty() || local.contains(QChar(0)))
        return refused(QStringLiteral("no name"));
    // The course writes names below its content; a document of the
    // installation (in CD install mode elsewhere) is looked for there next.
    QStringList roots{contentDir};
    if (!installDir.isEmpty() && path::absoluteClean(installDir) != path::absoluteClean(contentDir))
        roots << installDir;
    BrowseTarget result = refused(QStringLiteral("lies outside the course"));
    for (const QString &root : std::as_const(roots)) {
        QString relative = local;
        if (QFileInfo(local).isAbsolute()) {
            const std::optional<QString> inside = below(local, root);
            if (!inside)
                continue;
            relative = *inside;
        }
        if (!path::staysInside(relative))
            return refused(QStringLiteral("the name leaves its folder"));
        result = document(root, relative, installDir);
        if (result.refusal != QLatin1String("no such file"))
            return result;
    }
    return result;
}

} // namespace

BrowseTarget browseTarget(const QString &name, const QString &contentDir, const QString &installDir)
{
    QString text = name.trimmed();
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    const std::optional<QString> scheme = schemeOf(text);
    if (!scheme)
        return localFile(text, contentDir, installDir);
    if (*scheme == QLatin1String("http") || *scheme == QLatin1String("https") || *scheme == QLatin1String("ftp"))
        return webAddress(text);
    if (*scheme == QLatin1String("mailto"))
        return mailAddress(text);
    return refused(QStringLiteral("addresses of the kind \"%1:\" are not handed over").arg(*scheme));
}

} // namespace velorix

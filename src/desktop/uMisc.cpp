#include "uMisc.h"

#include <FolderHandle.h>
#include <Path.h>
#include <TextFields.h>

#include <QFileInfo>

namespace velorix {

namespace {

FolderError refused(const QString &folder)
{
    return FolderError(QStringLiteral("refused: not inside the personal folders"), folder);
}

} // namespace

FolderError::FolderError(const QString &message, const QString &path)
    : std::runtime_error((message + QStringLiteral(" (") + path + QLatin1Char(')')).toStdString())
    , m_path(path)
{
}

bool FolderNameEscapesRoot(const QString &relativeName)
{
    return !path::staysInside(relativeName);
}

bool PupilNameEscapesRoot(const QString &surname, const QString &firstName,
                          const QString &classLetter)
{
    for (const QString *field : {&surname, &firstName, &classLetter}) {
        if (path::holdsSeparator(*field))
            return true;
    }
    return FolderNameEscapesRoot(QStringLiteral("8") + classLetter + QLatin1Char('/') + surname
                                 + QLatin1Char(' ') + firstName);
}

void CreateUserFolder(const QString &baseFolder, const QString &relativeName)
{
    if (FolderNameEscapesRoot(relativeName))
        return;
    QStringList pieces;
    SplitString(pieces, relativeName + QLatin1Char('\\'), QLatin1Char('\\'));
    // Level by level from the root, never through a link: a level swapped for
    // a link while this runs cannot carry the new folders elsewhere.
    FolderHandle folder = FolderHandle::open(baseFolder);
    for (const QString &piece : std::as_const(pieces)) {
        // A piece holding "/" is made in one step: the levels before its last
        // one must exist already.
        const QStringList levels = piece.split(QLatin1Char('/'));
        for (qsizetype i = 0; i + 1 < levels.size() && folder.isOpen(); ++i)
            folder = folder.child(levels.at(i));
        if (!folder.isOpen())
            return;
        folder.makeChild(levels.last(), SharedFolderPermissions);
        folder = folder.child(levels.last());
    }
}

FolderHandle OpenUserFolder(const QString &baseFolder, const QString &relativeName)
{
    FolderHandle folder = FolderHandle::open(baseFolder);
    if (relativeName.isEmpty())
        return folder;
    if (FolderNameEscapesRoot(relativeName))
        return FolderHandle();
    QString levels = relativeName;
    levels.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &level : levels.split(QLatin1Char('/'))) {
        if (!folder.isOpen())
            break;
        folder = folder.child(level);
    }
    return folder;
}

void DeleteFolderTree(const QString &folder, const QString &root)
{
    if (!path::isStrictlyBelow(folder, root))
        throw refused(folder);

    const QFileInfo target(path::absoluteClean(folder));
    const FolderHandle parent = FolderHandle::open(target.path());
    const QString name = target.fileName();
    const FolderHandle::EntryKind kind = parent.kindOf(name);
    // A file where the folder should be holds nothing of the pupil's: the
    // same as no folder.
    if (kind == FolderHandle::EntryKind::Missing || kind == FolderHandle::EntryKind::File
        || kind == FolderHandle::EntryKind::Other)
        return;

    // A linked folder or root above it must not carry the deletion elsewhere:
    // the folder's real parent has to lie inside the real root. The check and
    // the deletion work on the same opened parent.
    if (!parent.liesInside(FolderHandle::open(path::absoluteClean(root))))
        throw refused(folder);

    // A link goes as a link: the pupil's entry goes, whatever it points to stays.
    if (const auto error = parent.removeTree(name))
        throw FolderError(error->reason, error->path);
}

QString FileLabel(const QString &fileName, const TitleLookup &titleToType)
{
    QStringList pieces;
    SplitString(pieces, fileName, QLatin1Char('_'));
    const QString prefix = pieces.isEmpty() ? QString() : pieces.first();
    const qsizetype underscore = fileName.indexOf(QLatin1Char('_'));
    const QString rest = underscore < 0 ? QString() : fileName.mid(underscore);
    return (titleToType ? titleToType(prefix) : QString()) + rest;
}

} // namespace velorix

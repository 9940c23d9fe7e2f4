#include "MediaCopies.h"

#include "uDecryptor.h"

#include <FolderHandle.h>
#include <Path.h>
#include <uMisc.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMediaCopies, "velorix.media.copies", QtInfoMsg)

namespace velorix {

namespace {

bool decodeCompanion(TDecryptor &decoder, const QString &source, const QString &target,
                     const QString &ext)
{
    if (source.isEmpty() || !decoder.DecodeToFile(source, target, QByteArray(), ext)) {
        qCWarning(lcMediaCopies).noquote() << "companion not copied:"
                                           << (source.isEmpty() ? QStringLiteral("no companion name")
                                                                : decoder.errorString());
        return false;
    }
    return true;
}

} // namespace

QString CompanionFile(const QString &sourceDir, const QString &sourceFileName, const QString &ext)
{
    if (sourceFileName.size() < 3)
        return {};
    // Found as Windows finds it: "урок1.DFG" has the companion "Урок1.doc".
    return path::coursePath(path::localPath(sourceDir), sourceFileName.chopped(3) + ext);
}

bool SaveMediaToPersonalFolder(const QString &appDir, const QString &sourceDir,
                               const QString &sourceFileName, const QString &targetName,
                               const QString &personalFolder, const QString &ext)
{
    const QString copyName = targetName + QLatin1Char('.') + ext;
    // Nobody logged in: the root of the personal folders, as the shell's own
    // commands save there.
    const bool nobody = personalFolder.isEmpty();
    if (!path::isBareName(copyName) || (!nobody && FolderNameEscapesRoot(personalFolder)))
        return false;
    const QString root = path::localPath(path::withTrailingSeparator(appDir) + QLatin1String("folders"));
    const QString folder = nobody ? root : path::join(root, personalFolder);
    if (!nobody && !QFileInfo(folder).isDir())
        CreateUserFolder(root + QLatin1Char('/'), personalFolder);
    // A pupil's folder, and each level above it, is a real folder: a link
    // there, even to another pupil's folder, takes no copy.
    const FolderHandle opened = OpenUserFolder(root, personalFolder);
    if (!opened.isOpen()) {
        qCWarning(lcMediaCopies).noquote() << "companion not copied:" << folder << "is no personal folder";
        return false;
    }

    TDecryptor decoder;
    decoder.setSourceRoot(path::localPath(sourceDir));
    // Into the folder as it was opened: a link swapped in for a level
    // afterwards cannot take the copy elsewhere.
    decoder.setTargetRoot(opened.handlePath());
    return decodeCompanion(decoder, CompanionFile(sourceDir, sourceFileName, ext),
                           opened.handlePath() + QLatin1Char('/') + copyName, ext);
}

bool SaveMediaAs(const QString &sourceDir, const QString &sourceFileName, const QString &targetPath,
                 const QString &ext)
{
    TDecryptor decoder;
    decoder.setSourceRoot(path::localPath(sourceDir));
    return decodeCompanion(decoder, CompanionFile(sourceDir, sourceFileName, ext), targetPath, ext);
}

QPoint CentredOnWorkArea(const QRect &workArea, const QSize &window)
{
    const int top = window.height() < workArea.height()
                        ? workArea.top() + workArea.height() / 2 - window.height() / 2
                        : 0;
    const int left = window.width() < workArea.width()
                         ? workArea.left() + workArea.width() / 2 - window.width() / 2
                         : 0;
    return {left, top};
}

} // namespace velorix

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace velorix {

/// The companion file of a media file: `sourceFileName` without its last
/// three characters (its extension, disguised or not) followed by `ext`, in
/// `sourceDir` ("\" or "/" separated, with or without a trailing separator).
/// "урок1.dfg" with "doc" names "урок1.doc"; "рис2.jpg" with "jpg" the
/// picture itself. Found as the course's other names are, ignoring letter
/// case where no entry has the exact name (path::findCourseName()).
/// Returned as a local path; empty when the name is too short to hold an
/// extension or leaves `sourceDir`.
QString CompanionFile(const QString &sourceDir, const QString &sourceFileName, const QString &ext);

/// Writes the decoded companion of a media file into the personal folder
/// `personalFolder` below `appDir` + "folders/" as `targetName` + "." + `ext`,
/// over any earlier copy; the personal folder is made first when it is
/// missing. An empty `personalFolder` (nobody logged in) is the root of the
/// personal folders itself, which is not made. The copy never lands outside that folder: a target name that is
/// no bare file name is refused. Returns false on any failure (companion
/// missing or undecodable, folder not made, target read-only or not
/// writable), leaving an earlier copy as it was.
bool SaveMediaToPersonalFolder(const QString &appDir, const QString &sourceDir,
                               const QString &sourceFileName, const QString &targetName,
                               const QString &personalFolder, const QString &ext);

/// Writes the decoded companion of a media file to `targetPath`, which the
/// user chose. Returns false on any failure.
bool SaveMediaAs(const QString &sourceDir, const QString &sourceFileName, const QString &targetPath,
                 const QString &ext);

/// Where a window of outer size `window` goes to sit in the middle of
/// `workArea`: on each axis the work area's start plus half its extent less
/// half the window's (each halved with truncation), or 0, the screen's
/// edge, when the window is not smaller than the work area on that axis.
QPoint CentredOnWorkArea(const QRect &workArea, const QSize &window);

} // namespace velorix

#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

/// The one rule for names and paths that come from the course. The course
/// speaks Windows paths: "\" and "/" both separate levels. Characters that
/// only look like a separator or a dot (U+2215, U+FF0F, U+FF0E, ...) are
/// ordinary name characters here, as the file system takes them.
namespace velorix::path {

/// True for "\" and "/".
bool isSeparator(QChar c);

/// True when `text` holds "\" or "/".
bool holdsSeparator(const QString &text);

/// `path` with every "\" turned into "/", the form the file system reads.
QString localPath(const QString &path);

/// `folder` ending in a separator; an empty text stays empty.
QString withTrailingSeparator(const QString &folder);

/// True when `name` names an entry of a folder itself: not empty, not "." or
/// "..", no separator, no NUL and no drive ("C:" at its start).
bool isBareName(const QString &name);

/// True when `name` is one level as the file system takes it: not empty,
/// not "." or "..", no "/" and no NUL. The file operations accept such
/// names; names from the course must pass isBareName() first.
bool isLevelName(const QString &name);

/// True when `relative`, taken below some folder, names something strictly
/// inside it as written: not empty, no NUL, no drive, no leading separator,
/// and no level that is empty, "." or "..". Links are not looked at; the
/// operations of FolderHandle check where a path really leads.
bool staysInside(const QString &relative);

/// `folder` + "/" + `relative` in local form; empty when `relative` does not
/// stay inside (staysInside()) or `folder` is empty.
QString join(const QString &folder, const QString &relative);

/// `path` made absolute against the current directory, in local form, with
/// "." and ".." levels resolved by name.
QString absoluteClean(const QString &path);

/// True when `path` lies strictly below `root` as written: both taken as
/// absoluteClean() does them, links not followed.
bool isStrictlyBelow(const QString &path, const QString &root);

/// True when `a` and `b` are the same name as Windows compares names:
/// letter case ignored by Unicode case folding (Cyrillic included).
bool sameNameIgnoringCase(QStringView a, QStringView b);

/// A name the course wrote, as it was found on disc.
struct FoundName
{
    /// Local path of the entry found for each level; from the first level
    /// without an entry on, the rest as written. Empty when the name does
    /// not stay inside the folder (staysInside()).
    QString path;
    /// True when every level has an entry.
    bool exists = false;
    /// True when some level matched only ignoring letter case.
    bool caseDiffers = false;
    /// One text for each level where several entries matched ignoring case
    /// and none exactly: the entry taken and the others.
    QStringList choices;
};

/// Finds the course's name `relative` ("\" or "/" separated, trailing
/// separators ignored) below `folder`, as Windows finds it: each level by
/// its exact name first, else by the one entry of that folder whose name is
/// the same ignoring letter case (sameNameIgnoringCase()). Where several
/// entries match ignoring case and none exactly, the smallest name in byte
/// order is taken, and logged. `folder` itself is taken as it is; nothing
/// is renamed. Links are not looked at here: the callers' own checks decide
/// where a path may lead.
FoundName findCourseName(const QString &folder, const QString &relative);

/// findCourseName(folder, relative).path.
QString coursePath(const QString &folder, const QString &relative);

} // namespace velorix::path

#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace velorix {

class FolderHandle;

/// The error DeleteFolderTree raises. path() is the folder or entry at fault.
class FolderError : public std::runtime_error
{
public:
    FolderError(const QString &message, const QString &path);
    QString path() const { return m_path; }

private:
    QString m_path;
};

/// True when `relativeName`, taken as a personal folder name below the root
/// of the personal folders, would not name a folder strictly inside it as
/// written (path::staysInside()): when it is empty, absolute, starts with a
/// drive, holds NUL, or has a level that is empty, "." or "..". "\" and "/"
/// both separate levels.
bool FolderNameEscapesRoot(const QString &relativeName);

/// True when a pupil with these fields cannot be given a personal folder of
/// the form "8" + class letter + "\" + surname + " " + first name inside the
/// root: when any field holds "\" or "/" (which would add or climb a level),
/// or a level of that name would be "." or "..". Registration refuses such a
/// pupil, so no folder is ever made, or later deleted, outside the root.
bool PupilNameEscapesRoot(const QString &surname, const QString &firstName,
                          const QString &classLetter);

/// Creates the personal folder `relativeName` below `baseFolder` level by
/// level. Only "\" separates levels: `relativeName` + "\" is split at "\" and
/// each piece is created in turn below the levels before it, so a piece that
/// holds "/" is made in one step when its parent exists. New folders get
/// SharedFolderPermissions whatever the umask. A level below `baseFolder`
/// that is a link is not followed: the levels after it are not made.
/// Failures (a level exists already, a parent is missing, the name is
/// refused) are ignored: nothing is reported. A name for which
/// FolderNameEscapesRoot() holds creates nothing.
void CreateUserFolder(const QString &baseFolder, const QString &relativeName);

/// Opens the personal folder `relativeName` below `baseFolder` ("\" and "/"
/// both separate levels; an empty name is `baseFolder` itself) level by
/// level, never through a link, as CreateUserFolder() makes it: a level that
/// is a link, even to another folder below `baseFolder`, is no pupil's
/// folder. `baseFolder` itself may be reached through a link. A closed handle
/// when a level is missing, a link or no folder, or when the name would leave
/// the root (FolderNameEscapesRoot()).
FolderHandle OpenUserFolder(const QString &baseFolder, const QString &relativeName);

/// Deletes `folder` with every file and folder below it, whatever their
/// permissions or hidden state; a symbolic link inside is removed as a link,
/// never followed, also one swapped in while the deletion runs. Folders on
/// the way are opened up for their owner first. A folder that does not
/// exist, or a file where the folder should be, is no error and is left as
/// it is.
///
/// `folder` must lie strictly below `root` ("\" and "/" both separate; a
/// relative path is taken against the current directory), and its real parent
/// (links resolved) inside the real root: anything else is refused with
/// FolderError before anything is touched, so a stored odd name can never
/// delete outside the personal folders. When `folder` itself is a link, only
/// the link is removed.
///
/// Throws FolderError when an entry cannot be removed or a folder cannot be
/// entered; everything else is deleted first, and the error names the first
/// entry that resisted. What was deleted stays deleted. The process's
/// current directory is never changed.
void DeleteFolderTree(const QString &folder, const QString &root);

/// Looks up the media type named by a Russian title; empty for no title.
using TitleLookup = std::function<QString(const QString &title)>;

/// The label by which the course shell lists the saved file `fileName` (a
/// bare name): the text before the first "_" is looked up with `titleToType`
/// and replaced by the result, the rest from that "_" on is kept. A name
/// without "_" is looked up whole, so "tmp.html" gives an empty label and
/// "Видео" gives "video". Never fails.
QString FileLabel(const QString &fileName, const TitleLookup &titleToType);

} // namespace velorix

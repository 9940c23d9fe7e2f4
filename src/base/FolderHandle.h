#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace velorix {

/// Mode of a file the host writes: the installation's group may share it,
/// nobody else.
constexpr QFile::Permissions SharedFilePermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
/// Mode of a folder the host makes.
constexpr QFile::Permissions SharedFolderPermissions = SharedFilePermissions | QFile::ExeOwner | QFile::ExeGroup;
/// Mode of a file only its owner may read, such as one holding a password.
constexpr QFile::Permissions OwnerOnlyPermissions = QFile::ReadOwner | QFile::WriteOwner;

/// What went wrong with one entry: the path of the entry that resisted and
/// the system's reason.
struct FileSystemError
{
    QString path;
    QString reason;
};

/// An open folder. Every operation works relative to the folder that was
/// opened, not to its name, so a folder or link swapped in afterwards under
/// the same name cannot divert it; where an operation follows a link, it
/// checks where the opened result really lies. Move-only; closes on
/// destruction.
class FolderHandle
{
public:
    enum class EntryKind { Missing, Folder, File, Link, Other };

    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    /// Opens the folder `path` ("\" separates too), following links: for a
    /// folder the caller trusts, such as a root. Returns a closed handle and
    /// sets errorString() when there is no folder there.
    static FolderHandle open(const QString &path);

    /// Opens `path` as open() does and accepts it only when it really lies
    /// at or below `root` (links resolved on the opened folder itself). A
    /// closed handle otherwise, with errorString() set.
    static FolderHandle openInside(const QString &path, const FolderHandle &root);

    bool isOpen() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }
    /// The path the opened folder really has now; empty for a closed handle.
    QString realPath() const;
    /// A path that names this very opened folder for as long as the handle
    /// is open, whatever is renamed or swapped for it meanwhile (the
    /// system's name of the open descriptor); empty for a closed handle. For
    /// code that takes paths to write into the folder that was checked.
    QString handlePath() const;
    /// True when this folder really lies at or below `root` (`strictly`:
    /// below only).
    bool liesInside(const FolderHandle &root, bool strictly = false) const;

    /// The kind of the entry `name` (a bare name); a link is reported as a
    /// link, never followed.
    EntryKind kindOf(const QString &name) const;

    /// The entry `name` opened as a folder, never through a link. A closed
    /// handle with errorString() set when it is missing, a link or no folder.
    FolderHandle child(const QString &name) const;

    /// Creates the folder `name` with `permissions`, whatever the umask.
    /// Returns false when it could not be made, also when it exists already.
    bool makeChild(const QString &name, QFile::Permissions permissions) const;

    /// Names of the entries that are not folders (links followed to decide),
    /// in the file system's order; "." and ".." are never listed.
    QStringList fileNames() const;

    /// Removes the entry `name`: a file or a link as itself, a folder with
    /// everything below it, never following a link, and giving its owner
    /// write and search access to folders on the way. Goes on past entries
    /// that resist. Returns the first failure, naming the entry that
    /// resisted; nothing when all is gone.
    std::optional<FileSystemError> removeTree(const QString &name) const;

    /// The system's handle for the implementation of SafeFile and readers.
    int nativeHandle() const { return m_fd; }
    /// The path this folder was opened by, for messages.
    QString displayPath() const { return m_path; }

private:
    FolderHandle(int fd, const QString &path);
    static FolderHandle failed(const QString &reason);

    int m_fd = -1;
    QString m_path;
    QString m_error;
};

/// Opens the regular file `path` for reading into `file`, following links,
/// and with a `root` that is open, only when the opened file really lies
/// strictly below it. A pipe or device is refused without waiting on it.
/// Returns false and sets `error` otherwise.
bool openFileForReading(QFile &file, const QString &path, const FolderHandle *root, QString *error);

/// The whole regular file `path`, following links, read with as few system
/// calls as the bytes allow. A pipe or device is refused without waiting on
/// it, and a file of more than `maxBytes` is refused unread. Returns nothing
/// and sets `error` otherwise.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, QString *error);

/// Makes `path` and every missing folder above it, each new one with
/// `permissions` whatever the umask. Returns false when it is no folder
/// afterwards.
bool makeFolderPath(const QString &path, QFile::Permissions permissions);

} // namespace velorix

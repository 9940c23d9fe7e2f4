// The file operations of FolderHandle and SafeFile on Linux: everything is
// done relative to opened folder descriptors, so a name swapped for a link
// between a check and the act cannot lead the act elsewhere. A port to
// another system replaces this file.

#include "FolderHandle.h"
#include "Path.h"
#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// With QtInfoMsg as the threshold, debug output in this category stays off unless enabled, while
// the warnings below are shown.
Q_LOGGING_CATEGORY(lcCourseNames, "velorix.names", QtInfoMsg)

namespace velorix {

namespace {

QString systemReason(int error)
{
    // The C library's message for `error`, decoded from the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

mode_t modeOf(QFile::Permissions permissions)
{
    mode_t mode = 0;
    // Maps each of the nine owner, group and other flags to its POSIX bit; for example ReadOwner |
    // WriteOwner gives 0600. Flags not in the table add nothing.
    const struct { QFile::Permission permission; mode_t bit; } bits[] = {
        {QFile::ReadOwner, S_IRUSR}, {QFile::WriteOwner, S_IWUSR}, {QFile::ExeOwner, S_IXUSR},
        {QFile::ReadGroup, S_IRGRP}, {QFile::WriteGroup, S_IWGRP}, {QFile::ExeGroup, S_IXGRP},
        {QFile::ReadOther, S_IROTH}, {QFile::WriteOther, S_IWOTH}, {QFile::ExeOther, S_IXOTH},
    };
    for (const auto &b : bits) {
        if (permissions.testFlag(b.permission))
            mode |= b.bit;
    }
    return mode;
}

QByteArray procPath(int fd)
{
    // For descriptor 7 this gives "/proc/self/fd/7", a name the kernel resolves to whatever that
    // descriptor refers to, however the entry was renamed since.
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// The inode a descriptor refers to, even one opened with O_PATH, changed
// through the kernel's own link to it: no name is looked up again.
int changeMode(int fd, mode_t mode)
{
    return ::chmod(procPath(fd).constData(), mode);
}

QString realPathOf(int fd)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(procPath(fd).constData(), buffer.data(), size_t(buffer.size()));
    // readlink neither adds a terminating zero nor signals truncation; a result that fills the
    // whole 4096-byte buffer may be cut short and is refused.
    if (size <= 0 || size >= buffer.size())
        return QString();
    buffer.truncate(size);
    // A folder removed while open is reported with a suffix and lies nowhere.
    if (!buffer.startsWith('/') || buffer.endsWith(" (deleted)"))
        return QString();
    return QFile::decodeName(buffer);
}

bool atOrBelow(const QString &path, const QString &root, bool strictly)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    // For root "/a/b": "/a/b" counts only when not strictly, "/a/b/c" counts, and "/a/bc" does
    // not, because the prefix compared includes the separator.
    if (path == root)
        return !strictly;
    return path.startsWith(path::withTrailingSeparator(root));
}

QByteArray nameBytes(const QString &name)
{
    return QFile::encodeName(name);
}

int openFolder(int at, const QByteArray &name, bool followLinks)
{
    // O_PATH opens the folder only as an anchor for *at calls and /proc lookups and needs no read
    // permission. With O_DIRECTORY, anything that is not a folder makes the call fail; under
    // O_NOFOLLOW this includes a final link.
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    int fd;
    // Retried when a signal interrupts the call.
    do
        fd = ::openat(at, name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Names in a folder, read once before anything in it changes.
bool listNames(int folderFd, std::vector<QByteArray> &names)
{
    // An O_PATH descriptor cannot be read, so "." is reopened readable. fdopendir takes ownership
    // of `readable`, and closedir closes it afterwards.
    const int readable = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return false;
    DIR *dir = ::fdopendir(readable);
    if (!dir) {
        ::close(readable);
        return false;
    }
    // readdir returns null both at the end and on an error; only a changed errno tells the two
    // apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // "." and ".." are skipped so that a caller recursing over the names never climbs back up.
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

// Removes `name` under `parent`, a folder's contents first, depth first; `shown` is the path used
// in messages. It keeps going after an error and returns the first one met; an entry already gone
// counts as removed.
std::optional<FileSystemError> removeEntry(int parent, const QByteArray &name, const QString &shown)
{
    struct stat st;
    // Looked at without following, so a link, even one to a folder, is unlinked itself and never
    // descended into.
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return FileSystemError{shown, systemReason(errno)};
    }
    if (S_ISDIR(st.st_mode)) {
        // Opened without following: if the name became a link since the look above, the open fails
        // and the entry is unlinked below as what it now is.
        const int folder = openFolder(parent, name, false);
        if (folder >= 0) {
            // Keeps the earliest error only. The mode change below keeps the existing bits and
            // adds owner rwx, so 0500 becomes 0700 and the children can be listed and removed.
            std::optional<FileSystemError> first;
            // The owner may always regain access to what it owns; a folder
            // that is not ours stays as it is and fails below.
            changeMode(folder, (st.st_mode & 07777) | S_IRWXU);
            std::vector<QByteArray> names;
            // A partial listing is recorded as an error, but the names that were read are still
            // removed.
            if (!listNames(folder, names))
                first = FileSystemError{shown, QStringLiteral("cannot list the folder: ") + systemReason(errno)};
            for (const QByteArray &child : names) {
                auto error = removeEntry(folder, child, shown + QLatin1Char('/') + QFile::decodeName(child));
                if (error && !first)
                    first = std::move(error);
            }
            ::close(folder);
            // Removed only after its children; if any remained, this fails, and the error is kept
            // unless an earlier one was.
            if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0 && !first)
                first = FileSystemError{shown, QStringLiteral("cannot remove the folder: ") + systemReason(errno)};
            return first;
        }
        // Swapped for something else since the look: removed as that, below.
        if (errno != ENOTDIR && errno != ELOOP)
            return FileSystemError{shown, QStringLiteral("cannot enter the folder: ") + systemReason(errno)};
    }
    // Reached for files, links and other entries, and for a folder swapped away since the look;
    // ENOENT means it is already gone, which counts as success.
    if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT)
        return FileSystemError{shown, QStringLiteral("cannot remove: ") + systemReason(errno)};
    return std::nullopt;
}

} // namespace

// Takes ownership of `fd`; the destructor closes it.
FolderHandle::FolderHandle(int fd, const QString &path)
    : m_fd(fd)
    , m_path(path)
{
}

FolderHandle FolderHandle::failed(const QString &reason)
{
    FolderHandle handle;
    handle.m_error = reason;
    return handle;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1, so only one destructor ever closes the descriptor.
FolderHandle::FolderHandle(FolderHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_error(std::move(other.m_error))
{
}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        // The own descriptor is closed before taking the other's; the self check keeps a self-move
        // from closing the descriptor it would keep.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

FolderHandle FolderHandle::open(const QString &path)
{
    const QString local = path::localPath(path);
    if (local.isEmpty())
        return failed(QStringLiteral("no folder named"));
    // Links are followed here, the last level included, because the caller named this path; from
    // then on the descriptor pins the folder actually reached, and a relative path starts from the
    // working folder.
    const int fd = openFolder(AT_FDCWD, nameBytes(local), true);
    if (fd < 0)
        return failed(QStringLiteral("cannot open the folder %1: %2").arg(path, systemReason(errno)));
    return FolderHandle(fd, local);
}

FolderHandle FolderHandle::openInside(const QString &path, const FolderHandle &root)
{
    FolderHandle folder = open(path);
    // Judged by the opened descriptor's real path: with root /data, a link /data/x pointing to
    // /tmp resolves to /tmp and is refused.
    if (folder.isOpen() && !folder.liesInside(root))
        return failed(QStringLiteral("%1 lies outside the folder %2").arg(path, root.displayPath()));
    return folder;
}

QString FolderHandle::realPath() const
{
    // Empty when closed or when the kernel's link cannot be resolved; liesInside is then false.
    return m_fd < 0 ? QString() : realPathOf(m_fd);
}

QString FolderHandle::handlePath() const
{
    // A name that lets path-based APIs reach exactly this folder, whatever its ordinary path has
    // become.
    return m_fd < 0 ? QString() : QString::fromLatin1(procPath(m_fd));
}

bool FolderHandle::liesInside(const FolderHandle &root, bool strictly) const
{
    // Both handles must be open; `strictly` leaves out the root itself.
    return isOpen() && root.isOpen() && atOrBelow(realPath(), root.realPath(), strictly);
}

FolderHandle::EntryKind FolderHandle::kindOf(const QString &name) const
{
    struct stat st;
    // A name isLevelName refuses, or one that cannot be looked at, is reported Missing; a link is
    // reported as Link, not as what it points to.
    if (m_fd < 0 || !path::isLevelName(name)
        || ::fstatat(m_fd, nameBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

FolderHandle FolderHandle::child(const QString &name) const
{
    const QString shown = m_path + QLatin1Char('/') + name;
    // Opened without following a final link, so a link in place of a folder fails instead of
    // leading elsewhere.
    if (m_fd < 0 || !path::isLevelName(name))
        return failed(QStringLiteral("%1 is no folder name").arg(shown));
    const int fd = openFolder(m_fd, nameBytes(name), false);
    if (fd < 0)
        return failed(QStringLiteral("cannot open the folder %1: %2").arg(shown, systemReason(errno)));
    return FolderHandle(fd, shown);
}

bool FolderHandle::makeChild(const QString &name, QFile::Permissions permissions) const
{
    if (m_fd < 0 || !path::isLevelName(name))
        return false;
    // Made owner-only first and widened to the asked mode through its descriptor afterwards; an
    // existing name makes mkdirat fail, so an existing folder returns false.
    if (::mkdirat(m_fd, nameBytes(name).constData(), S_IRWXU) != 0)
        return false;
    const FolderHandle made = child(name);
    struct stat st;
    // The folder's mode is read back to keep its set-group bit: 0750 asked under a set-group
    // parent ends as 02750.
    if (!made.isOpen() || ::fstat(made.m_fd, &st) != 0)
        return false;
    // The set-group bit a folder inherits keeps the installation's group on
    // everything made below it; the mode must not drop it.
    return changeMode(made.m_fd, modeOf(permissions) | (st.st_mode & S_ISGID)) == 0;
}

QStringList FolderHandle::fileNames() const
{
    QStringList list;
    std::vector<QByteArray> names;
    // A closed handle lists nothing.
    if (m_fd < 0)
        return list;
    listNames(m_fd, names);
    for (const QByteArray &name : names) {
        struct stat st;
        // A link to a folder is a folder here; a link to nothing is listed.
        if (::fstatat(m_fd, name.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode))
            continue;
        list << QFile::decodeName(name);
    }
    return list;
}

std::optional<FileSystemError> FolderHandle::removeTree(const QString &name) const
{
    const QString shown = m_path + QLatin1Char('/') + name;
    // Only a single level name may be removed; paths with separators are refused.
    if (m_fd < 0 || !path::isLevelName(name))
        return FileSystemError{shown, QStringLiteral("no entry name")};
    return removeEntry(m_fd, nameBytes(name), shown);
}

namespace {

// What an entry that is no regular file is, for a message.
QString entryKindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

// Opens the regular file `path` for reading, following links; a pipe or
// device is refused without waiting on it. Returns the descriptor with its
// status in `st`, or -1 with `error` set.
int openRegularFile(const QString &path, struct stat *st, QString *error)
{
    // O_NONBLOCK keeps opening a named pipe from waiting for a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling terminal.
    int fd;
    do
        fd = ::open(nameBytes(path::localPath(path)).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int reason = errno;
        // A socket cannot be opened at all; its kind says more than ENXIO.
        struct stat entry;
        // Looked up again only for the message; otherwise the message carries the open's errno,
        // saved before stat could change it.
        if (::stat(nameBytes(path::localPath(path)).constData(), &entry) == 0 && !S_ISREG(entry.st_mode))
            *error = QStringLiteral("%1 is %2, not a file").arg(path, entryKindName(entry.st_mode));
        else
            *error = QStringLiteral("Cannot open %1: %2").arg(path, systemReason(reason));
        return -1;
    }
    // fstat checks what was actually opened, not the name, which may point elsewhere by now.
    if (::fstat(fd, st) != 0) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a file").arg(path);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1 is %2, not a file").arg(path, entryKindName(st->st_mode));
        return -1;
    }
    return fd;
}

} // namespace

bool openFileForReading(QFile &file, const QString &path, const FolderHandle *root, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    struct stat st;
    QString reason;
    const int fd = openRegularFile(path, &st, &reason);
    if (fd < 0)
        return fail(reason);
    // The opened file's real path must lie strictly below the root, so a link leading out is
    // refused although the open followed it; a null root skips the check.
    if (root && !(root->isOpen() && atOrBelow(realPathOf(fd), root->realPath(), true))) {
        ::close(fd);
        return fail(QStringLiteral("%1 lies outside the folder %2").arg(path, root ? root->displayPath() : QString()));
    }
    // O_NONBLOCK has no effect on a regular file's reads, so it may stay.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    struct stat st;
    QString reason;
    const int fd = openRegularFile(path, &st, &reason);
    if (fd < 0)
        return fail(reason);
    // Refused early on the size found at opening.
    if (st.st_size > maxBytes) {
        ::close(fd);
        return fail(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes));
    }
    // Sized as the file is now; one byte more tells whether it grew since.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    // The buffer is one byte larger than the size found at opening. A 100-byte file gets 101
    // bytes, and the read stops at end of file with 100 filled. If the file grew, all 101 fill and
    // the buffer grows to min(maxBytes + 1, 101 * 2 + 4096).
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The buffer never grows beyond maxBytes + 1, so filling one that is already larger
            // than maxBytes means more than maxBytes bytes were read: with maxBytes 1000, filling
            // 1001 bytes is refused.
            if (bytes.size() > maxBytes) {
                ::close(fd);
                return fail(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes));
            }
            bytes.resize(std::min<qint64>(maxBytes + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        // An interrupted read is simply retried; nothing was read.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int reason = errno;
            ::close(fd);
            return fail(QStringLiteral("Cannot read %1: %2").arg(path, systemReason(reason)));
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    // Cut back to the bytes actually read, dropping the spare byte.
    bytes.truncate(qsizetype(filled));
    return bytes;
}

namespace {

// The entry of `folder` whose name is `level` ignoring letter case; several
// such entries give the smallest in byte order, and a note in `choices`.
std::optional<QString> entryIgnoringCase(const QString &folder, const QString &level, QStringList &choices)
{
    // Opened by path name; this search only serves to resolve a course's name.
    DIR *dir = ::opendir(nameBytes(folder).constData());
    if (!dir)
        return std::nullopt;
    std::vector<QByteArray> matches;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        const QString name = QFile::decodeName(bytes);
        // A name the locale cannot carry both ways could not be opened by it.
        if (nameBytes(name) == bytes && path::sameNameIgnoringCase(name, level))
            matches.push_back(bytes);
    }
    ::closedir(dir);
    if (matches.empty())
        return std::nullopt;
    // Sorted by bytes so the choice does not depend on readdir's order: for "DATA", both "Data"
    // and "data" match, "Data" (0x44 before 0x64) is taken and "data" goes into the note.
    std::sort(matches.begin(), matches.end());
    const QString taken = QFile::decodeName(matches.front());
    if (matches.size() > 1) {
        QStringList others;
        for (std::size_t i = 1; i < matches.size(); ++i)
            others << QFile::decodeName(matches[i]);
        const QString note = QStringLiteral("%1 in %2 stands for %3; also matching: %4")
                                 .arg(taken, folder, level, others.join(QStringLiteral(", ")));
        qCWarning(lcCourseNames).noquote() << "several names match ignoring case:" << note;
        // `choices` gets one note for each level where several names matched.
        choices << note;
    }
    return taken;
}

} // namespace

namespace path {

FoundName findCourseName(const QString &folder, const QString &relative)
{
    FoundName found;
    QString name = relative;
    // Trailing separators are dropped, so "a/b/" is looked up as "a/b".
    while (!name.isEmpty() && isSeparator(name.back()))
        name.chop(1);
    // An empty folder, or a name staysInside refuses, returns the FoundName as it was constructed.
    if (folder.isEmpty() || !staysInside(name))
        return found;
    const QStringList levels = localPath(name).split(QLatin1Char('/'));
    // `current` ends in a separator before each level is appended.
    QString current = localPath(withTrailingSeparator(folder));
    bool present = true;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        QString entry = levels.at(i);
        // Once a level is missing, later levels are appended as given, without any lookups, and
        // `exists` ends false.
        if (present) {
            struct stat st;
            // lstat counts a link level as present without following it. Only ENOENT starts the
            // case-ignoring search; other errors, such as EACCES, mark the level missing. With
            // folder "/c", name "Media\Clip.swf" and "/c/media/Clip.swf" on disk, the result is
            // "/c/media/Clip.swf", with caseDiffers and exists set.
            if (::lstat(nameBytes(current + entry).constData(), &st) != 0) {
                const std::optional<QString> other =
                    errno == ENOENT ? entryIgnoringCase(current, entry, found.choices) : std::nullopt;
                if (other) {
                    entry = *other;
                    found.caseDiffers = true;
                } else {
                    present = false;
                }
            }
        }
        current += entry;
        if (i + 1 < levels.size())
            current += QLatin1Char('/');
    }
    found.path = current;
    found.exists = present;
    return found;
}

} // namespace path

bool makeFolderPath(const QString &path, QFile::Permissions permissions)
{
    const QString target = path::absoluteClean(path);
    QStringList missing;
    QString existing = target;
    // Climbs from the target to the nearest existing ancestor, collecting the missing levels, and
    // stops at the filesystem root, where path() equals itself. For "/srv/a/b/c" with only /srv
    // present, missing is a, b, c.
    while (!QFileInfo(existing).exists()) {
        const QFileInfo info(existing);
        if (info.path() == existing)
            break;
        missing.prepend(info.fileName());
        existing = info.path();
    }
    for (const QString &level : std::as_const(missing)) {
        existing = path::withTrailingSeparator(existing) + level;
        const QByteArray bytes = nameBytes(existing);
        // EEXIST is accepted when a level appeared meanwhile. Each level is made owner-only, then
        // set to the asked mode.
        if (::mkdir(bytes.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
        ::chmod(bytes.constData(), modeOf(permissions));
    }
    // The result comes from looking at the target, so a file standing at any level gives false.
    return QFileInfo(target).isDir();
}

SafeFile::SafeFile(const FolderHandle &folder, const QString &name, QFile::Permissions permissions)
    : m_folder(folder)
    , m_name(name)
    , m_permissions(permissions)
{
}

SafeFile::~SafeFile()
{
    // Destroying an uncommitted file removes its temporary file.
    cancel();
}

bool SafeFile::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool SafeFile::open()
{
    // Cleared so that an earlier failure is not reported again.
    m_error.clear();
    const QString shown = m_folder.displayPath() + QLatin1Char('/') + m_name;
    if (!m_folder.isOpen())
        return fail(QStringLiteral("Cannot write %1: %2").arg(shown, m_folder.errorString()));
    if (!path::isLevelName(m_name))
        return fail(QStringLiteral("Cannot write %1: no file name").arg(shown));
    const int dir = m_folder.nativeHandle();
    struct stat st;
    // The target is looked at without following, so a link at the name is refused rather than
    // replaced.
    if (::fstatat(dir, nameBytes(m_name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(QStringLiteral("%1 is a folder").arg(shown));
        if (S_ISLNK(st.st_mode))
            return fail(QStringLiteral("%1 is a link").arg(shown));
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("%1 is no regular file").arg(shown));
        // Read-only is the owner's missing write permission; it holds for
        // every user, as the attribute does, not only for those the system stops.
        if (!(st.st_mode & S_IWUSR))
            return fail(QStringLiteral("%1 is read-only").arg(shown));
    } else if (errno != ENOENT) {
        // ENOENT just means no file yet: a new one is made.
        return fail(QStringLiteral("Cannot write %1: %2").arg(shown, systemReason(errno)));
    }

    // Tries up to 64 random names. O_EXCL and O_NOFOLLOW make the open fail rather than reuse any
    // existing entry or link, and only a name clash (EEXIST) tries another.
    for (int attempt = 0; attempt < 64 && m_fd < 0; ++attempt) {
        // Eight zero-padded hex digits: 0x1a2b gives ".velorix-00001a2b.tmp", a hidden name in the
        // same folder, so the later rename stays within one filesystem.
        m_tempName = QStringLiteral(".velorix-%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Created readable and writable by the owner only.
        m_fd = ::openat(dir, nameBytes(m_tempName).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    // errno comes from the last attempt; after 64 clashes it is EEXIST.
    if (m_fd < 0)
        return fail(QStringLiteral("Cannot write %1: %2").arg(shown, systemReason(errno)));
    // Before any byte: a password is nobody else's to read.
    if (::fchmod(m_fd, modeOf(m_permissions)) != 0) {
        const int error = errno;
        cancel();
        return fail(QStringLiteral("Cannot write %1: %2").arg(shown, systemReason(error)));
    }
    return true;
}

bool SafeFile::write(const char *data, qsizetype size)
{
    if (m_fd < 0)
        return fail(QStringLiteral("Cannot write %1: not open").arg(m_name));
    // ::write may write less than asked; the loop advances by what was written until all of it is
    // out.
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            // Removes the temporary file; a later commit then fails and reports this message,
            // because m_error holds it.
            cancel();
            return fail(QStringLiteral("Cannot write %1: %2").arg(m_name, systemReason(error)));
        }
        data += written;
        size -= written;
    }
    return true;
}

bool SafeFile::commit()
{
    if (m_fd < 0)
        return fail(m_error.isEmpty() ? QStringLiteral("Cannot write %1: not open").arg(m_name) : m_error);
    const int dir = m_folder.nativeHandle();
    int error = 0;
    // The data reaches the disk before the rename, so a crash cannot leave the final name on a
    // file whose contents were never written.
    if (::fdatasync(m_fd) != 0)
        error = errno;
    // The descriptor is given up whatever happens; an error reported by close also counts.
    if (::close(std::exchange(m_fd, -1)) != 0 && !error)
        error = errno;
    // A rename within one folder replaces the old file in one step: readers see either the old
    // file or the new one, whole.
    if (!error && ::renameat(dir, nameBytes(m_tempName).constData(), dir, nameBytes(m_name).constData()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(dir, nameBytes(m_tempName).constData(), 0);
        m_tempName.clear();
        return fail(QStringLiteral("Cannot write %1: %2").arg(m_name, systemReason(error)));
    }
    m_tempName.clear();
    return true;
}

void SafeFile::cancel()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    // The temporary file can be removed only while the folder's descriptor is still open.
    if (!m_tempName.isEmpty() && m_folder.isOpen())
        ::unlinkat(m_folder.nativeHandle(), nameBytes(m_tempName).constData(), 0);
    m_tempName.clear();
}

bool saveFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions, QString *error)
{
    const QFileInfo info(path::localPath(path));
    // The folder is opened following links. A path ending in a separator has an empty file name,
    // which open() refuses.
    const FolderHandle folder = FolderHandle::open(info.path());
    SafeFile file(folder, info.fileName(), permissions);
    // Each step runs only after the one before it succeeded; on failure the destructor's cancel
    // removes the temporary file.
    const bool saved = file.open() && file.write(bytes) && file.commit();
    if (!saved && error)
        *error = file.errorString();
    return saved;
}

} // namespace velorix

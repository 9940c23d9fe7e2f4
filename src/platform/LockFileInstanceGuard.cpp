#include "LockFileInstanceGuard.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velorix {

LockFileInstanceGuard::LockFileInstanceGuard(const QString &name, const QString &folder)
    : m_name(name)
{
#ifndef Q_OS_WIN
    // Qt makes the runtime folder (0700, owned by the user) when it is missing
    // and refuses one that others could write to.
    const QString dir = folder.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                            : folder;
    if (!dir.isEmpty())
        m_path = QDir(dir).filePath(name + QLatin1String(".lock"));
#else
    Q_UNUSED(folder);
#endif
}

LockFileInstanceGuard::~LockFileInstanceGuard()
{
    release();
}

InstanceGuard::Result LockFileInstanceGuard::acquire()
{
    m_error.clear();
    const Result result = tryAcquire();
    if (result == Result::Unavailable)
        qWarning("velorix: single-instance guard: %s", qUtf8Printable(m_error));
    return result;
}

InstanceGuard::Result LockFileInstanceGuard::tryAcquire()
{
#ifdef Q_OS_WIN
    if (m_mutex)
        return Result::Acquired;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t *>(m_name.utf16()));
    const DWORD error = GetLastError();
    if (!mutex) {
        m_error = QStringLiteral("CreateMutex failed with error %1").arg(error);
        return Result::Unavailable;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Result::HeldElsewhere;
    }
    m_mutex = mutex;
    return Result::Acquired;
#else
    if (m_fd >= 0)
        return Result::Acquired;
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no runtime folder for the lock file");
        return Result::Unavailable;
    }
    const QByteArray path = QFile::encodeName(m_path);
    const auto fail = [this](const char *what) {
        m_error = QStringLiteral("%1 %2: %3")
                      .arg(QLatin1String(what), m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return Result::Unavailable;
    };
    // Non-blocking opens: a pipe put in the file's place must not hang start-up.
    // A releasing holder removes the file; whoever locked that removed file
    // holds nothing and tries again on the file that is there now.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        // A lock needs no write access; a file this user may only read still serves.
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return fail("cannot open the lock file");
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            const Result result = fail("cannot read the status of");
            ::close(fd);
            return result;
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            m_error = QStringLiteral("the lock file %1 is not a regular file").arg(m_path);
            return Result::Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Result::HeldElsewhere;
            errno = error;
            return fail("cannot lock");
        }
        struct stat current {};
        if (::stat(path.constData(), &current) != 0 || current.st_ino != opened.st_ino
            || current.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        // The process id is only for a person looking at the file; the guard
        // never reads it.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), size_t(pid.size()));
        }
        m_fd = fd;
        return Result::Acquired;
    }
    m_error = QStringLiteral("the lock file %1 keeps being replaced").arg(m_path);
    return Result::Unavailable;
#endif
}

void LockFileInstanceGuard::release()
{
#ifdef Q_OS_WIN
    if (m_mutex) {
        ReleaseMutex(static_cast<HANDLE>(m_mutex));
        CloseHandle(static_cast<HANDLE>(m_mutex));
        m_mutex = nullptr;
    }
#else
    if (m_fd >= 0) {
        // Removed while still locked, so no other copy can lock it in between.
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
        m_fd = -1;
    }
#endif
}

} // namespace velorix

#include "LockFileInstanceGuard.h"

#include <QDir>
#include <QLockFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace velorix {

LockFileInstanceGuard::LockFileInstanceGuard(const QString &name, const QString &folder)
    : m_name(name)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    m_path = QDir(dir).filePath(name + QLatin1String(".lock"));
}

LockFileInstanceGuard::~LockFileInstanceGuard()
{
    release();
}

InstanceGuard::Result LockFileInstanceGuard::acquire()
{
#ifdef Q_OS_WIN
    if (m_mutex)
        return Result::Acquired;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t *>(m_name.utf16()));
    const DWORD error = GetLastError();
    if (!mutex)
        return Result::Unavailable;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Result::HeldElsewhere;
    }
    m_mutex = mutex;
    return Result::Acquired;
#else
    if (m_lock && m_lock->isLocked())
        return Result::Acquired;
    m_lock = std::make_unique<QLockFile>(m_path);
    // The program holds its lock for hours; only a dead owner makes it stale,
    // never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Result::Acquired;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    return error == QLockFile::LockFailedError ? Result::HeldElsewhere : Result::Unavailable;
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
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
#endif
}

} // namespace velorix

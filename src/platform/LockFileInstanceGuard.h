#pragma once

#include "InstanceGuard.h"

#include <QString>

namespace velorix {

/// Single-instance guard named like the program's global mutex. On Windows it
/// is the named mutex itself. Elsewhere it is an advisory lock (flock) on a
/// file of that name in the user's runtime folder ($XDG_RUNTIME_DIR, private
/// to the user), so each user of a machine has a guard of their own, as a
/// session's named mutex is. The lock belongs to the open file, not to what
/// the file holds: the kernel drops it when the holder dies, and nothing
/// written into the file can keep a copy from starting.
class LockFileInstanceGuard : public InstanceGuard
{
public:
    static constexpr const char *DefaultName = "global_velorix_8";

    /// `folder` empty means the user's runtime folder.
    explicit LockFileInstanceGuard(const QString &name = QLatin1String(DefaultName),
                                   const QString &folder = QString());
    ~LockFileInstanceGuard() override;

    LockFileInstanceGuard(const LockFileInstanceGuard &) = delete;
    LockFileInstanceGuard &operator=(const LockFileInstanceGuard &) = delete;

    Result acquire() override;
    void release() override;

    /// The lock file's path (unused on Windows); empty when no runtime
    /// folder could be found.
    QString lockFilePath() const { return m_path; }

    /// Why the last acquire() returned Unavailable; empty otherwise.
    QString errorString() const { return m_error; }

private:
    Result tryAcquire();

    QString m_name;
    QString m_path;
    QString m_error;
    int m_fd = -1;
    void *m_mutex = nullptr;
};

} // namespace velorix

#pragma once

#include "InstanceGuard.h"

#include <QString>
#include <memory>

class QLockFile;

namespace velorix {

/// Single-instance guard named like the program's global mutex. On Windows it
/// is the named mutex itself; elsewhere a lock file of that name in a folder
/// (the system temp folder by default). A lock file left by a dead process is
/// taken over; a live owner keeps its lock however long it runs.
class LockFileInstanceGuard : public InstanceGuard
{
public:
    static constexpr const char *DefaultName = "global_velorix_8";

    /// `folder` empty means the system temp folder.
    explicit LockFileInstanceGuard(const QString &name = QLatin1String(DefaultName),
                                   const QString &folder = QString());
    ~LockFileInstanceGuard() override;

    Result acquire() override;
    void release() override;

    /// The lock file's path (unused on Windows).
    QString lockFilePath() const { return m_path; }

private:
    QString m_name;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    void *m_mutex = nullptr;
};

} // namespace velorix

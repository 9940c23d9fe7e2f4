#pragma once

#include <QString>

namespace velorix {

/// The process-wide values fixed at start-up that the shell window and the
/// command dispatcher read.
struct SharedState
{
    /// The working directory at start-up, with "/" appended: database and
    /// personal folders lie below it.
    QString AppDir;
    /// Where the course shell and the media folders lie, with "/" appended:
    /// the disc's root in CD install mode, otherwise `AppDir`.
    QString ContentDir;
    /// Set once by the start-up database check; never changes afterwards.
    bool DatabaseAvailable = false;
};

} // namespace velorix

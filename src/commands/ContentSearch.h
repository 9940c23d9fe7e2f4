#pragma once

#include <QString>

namespace velorix {

class VolumeSource;

/// Returns the root (with "/" appended) of the CD that holds the course: a
/// volume that is a CD, is ready and has "start.swf" at its root. When several
/// qualify, the last in root path order wins (on Windows: the highest drive
/// letter). Returns empty text when none qualifies.
QString FindContentCD(const VolumeSource &volumes);

/// Returns the content folder for `installMode`: the course CD's root when the
/// mode is exactly "CD" (case matters) and a disc qualifies, otherwise `appDir`.
QString contentDirFor(const QString &installMode, const QString &appDir,
                      const VolumeSource &volumes);

} // namespace velorix

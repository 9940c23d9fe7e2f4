#pragma once

#include "ContentReport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velorix {

class Settings;

/// What the host holds a file to, each as the host takes it from its
/// settings.
struct ContentLimits
{
    /// The host's defaults, as without a settings file.
    ContentLimits();
    /// As the host reads them from `settings`.
    explicit ContentLimits(const Settings &settings);

    /// "MaxMediaStreamBytes": the most of a movie or picture read into memory.
    qint64 streamBytes;
    /// "MaxPictureBytes": the most one decoded picture may take.
    qint64 pictureBytes;
    /// "MaxModelBytes": the most a 3D model may take.
    qint64 modelBytes;
    /// "VideoRenderTestMs": the render test's bound for each video.
    int videoRenderTestMs;
};

struct ContentCheckOptions
{
    /// Threads for the files that need no event loop; 0: one per core.
    int threads = 0;
    ContentLimits limits;
    /// Called after each file with the number done and the total, on the
    /// thread that called checkInstallation().
    std::function<void(int done, int total)> progress;
};

/// The files of the installation `appDir` that the check looks at: start.swf,
/// the database and every file in every media type's content folder, sorted.
/// Each is relative to `appDir`.
QStringList installationFiles(const QString &appDir);

/// Checks one file of the installation. Reads it only; never throws. Videos
/// run the render test, which runs the event loop: call this for them on the
/// thread that owns it.
FileReport checkFile(const QString &appDir, const QString &relativePath,
                     const ContentLimits &limits = ContentLimits());

/// Checks every file installationFiles() names, the files without an event
/// loop in parallel, videos afterwards on the calling thread. The reports
/// come in the order of installationFiles().
std::vector<FileReport> checkInstallation(const QString &appDir, const ContentCheckOptions &options);

} // namespace velorix

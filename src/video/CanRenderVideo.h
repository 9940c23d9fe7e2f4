#pragma once

#include "VideoBounds.h"

#include <QSize>
#include <QString>

namespace velorix {

class Settings;

/// True when `path` loads as playable media: a picture stream whose first
/// frame decodes, or sound only. False for a missing, empty, damaged or
/// foreign file, for anything that is not a regular file, and for a file
/// that gives no answer within `timeoutMs` (≤ 0: the default bound). It never
/// plays and never sounds; it runs the event loop, without user input, while
/// it waits.
bool CanRenderVideo(const QString &path, int timeoutMs = DefaultVideoRenderTestMs);

/// What the render test learnt about one file.
struct VideoProbe
{
    /// The render test's answer.
    bool playable = false;
    /// Why the file is not playable; empty when it is.
    QString error;
    /// The native picture size; empty for sound only.
    QSize pictureSize;
    int videoStreams = 0;
    int audioStreams = 0;
    /// Milliseconds; 0 when the framework does not know it.
    qint64 durationMs = 0;
};

/// The render test of CanRenderVideo() with what it found on the way.
VideoProbe ProbeVideo(const QString &path, int timeoutMs = DefaultVideoRenderTestMs);

/// The bound in milliseconds from the settings' "GeneralSettings" key
/// "VideoRenderTestMs"; the default when absent or not a positive number.
int VideoRenderTestBound(const Settings &settings);

} // namespace velorix

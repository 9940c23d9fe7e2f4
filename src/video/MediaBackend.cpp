#include "MediaBackend.h"

#include <QByteArray>
#include <QtGlobal>

namespace velorix {

void selectMediaBackend()
{
    // Qt 6.4's FFmpeg backend crashes without a sound device and never
    // reports a damaged file; GStreamer does both right.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("gstreamer"));
}

} // namespace velorix

#include "CanRenderVideo.h"

#include "AviLayout.h"
#include "VideoPlayback.h"

#include <Settings.h>

#include <QFile>
#include <QFileInfo>

namespace velorix {

bool CanRenderVideo(const QString &path, int timeoutMs)
{
    // A pipe or a device would hold the caller in open() before any bound
    // could apply; an empty file is no media.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable() || info.size() == 0)
        return false;
    {
        // An AVI file without headers or data would keep the framework
        // waiting until the bound: told at once from its chunk layout.
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly) || inspectAviLayout(file) == AviLayout::Damaged)
            return false;
    }
    VideoPlayback probe(/*silent=*/true);
    return probe.open(info.absoluteFilePath(), timeoutMs);
}

int VideoRenderTestBound(const Settings &settings)
{
    bool ok = false;
    const int ms = settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("VideoRenderTestMs"))
                       .trimmed()
                       .toInt(&ok);
    return ok && ms > 0 ? ms : DefaultVideoRenderTestMs;
}

} // namespace velorix

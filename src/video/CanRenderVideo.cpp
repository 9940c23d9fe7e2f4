#include "CanRenderVideo.h"

#include "AviLayout.h"
#include "VideoPlayback.h"

#include <FolderHandle.h>
#include <Settings.h>

#include <QFile>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>

namespace velorix {

VideoProbe ProbeVideo(const QString &path, int timeoutMs)
{
    VideoProbe result;
    if (path.isEmpty()) {
        result.error = QStringLiteral("not a readable file");
        return result;
    }
    const QFileInfo info(path);
    {
        // A pipe or a device would hold the caller in open() before any bound
        // could apply: opened as a regular file or not at all.
        QFile file;
        if (!openFileForReading(file, info.absoluteFilePath(), nullptr, &result.error))
            return result;
        if (file.size() == 0) {
            result.error = QStringLiteral("empty file");
            return result;
        }
        // An AVI file without headers or data would keep the framework
        // waiting until the bound: told at once from its chunk layout.
        if (inspectAviLayout(file) == AviLayout::Damaged) {
            result.error = QStringLiteral("AVI file without headers or movie data");
            return result;
        }
    }
    VideoPlayback probe(/*silent=*/true);
    result.playable = probe.open(info.absoluteFilePath(), timeoutMs);
    if (!result.playable) {
        result.error = probe.errorString().isEmpty() ? QStringLiteral("no picture or sound within the time bound")
                                                     : probe.errorString();
        return result;
    }
    result.pictureSize = probe.nativeSize();
    if (QMediaPlayer *player = probe.player()) {
        result.videoStreams = int(player->videoTracks().size());
        result.audioStreams = int(player->audioTracks().size());
        result.durationMs = qMax<qint64>(0, player->duration());
    }
    return result;
}

bool CanRenderVideo(const QString &path, int timeoutMs)
{
    return ProbeVideo(path, timeoutMs).playable;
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

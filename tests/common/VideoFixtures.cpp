#include "VideoFixtures.h"

#include <QProcess>

namespace velorix::test {

bool makeAvi(const QString &path, const AviSpec &spec, QString *error)
{
    const QString seconds = QString::number(spec.seconds, 'f', 3);
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};
    if (!spec.video.isEmpty())
        args << "-f" << "lavfi" << "-i"
             << QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4")
                    .arg(spec.size.width())
                    .arg(spec.size.height())
                    .arg(spec.framesPerSecond)
                    .arg(seconds);
    if (!spec.audio.isEmpty())
        args << "-f" << "lavfi" << "-i"
             << QStringLiteral("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds);
    if (!spec.video.isEmpty())
        args << "-c:v" << spec.video;
    if (!spec.audio.isEmpty())
        args << "-c:a" << spec.audio;
    args << spec.options << "-f" << "avi" << path;

    QProcess tool;
    tool.start(QStringLiteral(VELORIX_FFMPEG), args);
    const bool ok = tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(tool.readAllStandardError()) + tool.errorString();
    return ok;
}

} // namespace velorix::test

#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>

namespace velorix::test {

/// What a fixture AVI holds: ffmpeg's test pattern and a 440 Hz tone,
/// encoded with the ffmpeg tool's encoders named here.
struct AviSpec
{
    AviSpec(QString video, QString audio, QSize size = {320, 240}, int framesPerSecond = 10,
            double seconds = 1.0, QStringList options = {})
        : video(std::move(video))
        , audio(std::move(audio))
        , size(size)
        , framesPerSecond(framesPerSecond)
        , seconds(seconds)
        , options(std::move(options))
    {
    }

    /// Video encoder ("cinepak", "mjpeg", ...); empty: no picture.
    QString video;
    /// Sound encoder ("pcm_s16le", "adpcm_ms", ...); empty: no sound.
    QString audio;
    QSize size;
    int framesPerSecond;
    double seconds;
    /// More output options, such as {"-vtag", "XVID"}.
    QStringList options;
};

/// Writes `spec` to `path` with the ffmpeg tool. Returns false and sets
/// `error` to the tool's message when it failed.
bool makeAvi(const QString &path, const AviSpec &spec, QString *error = nullptr);

} // namespace velorix::test

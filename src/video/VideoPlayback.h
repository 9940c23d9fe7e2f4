#pragma once

#include "VideoBounds.h"

#include <QMediaPlayer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVideoFrame>

class QAudioOutput;
class QVideoSink;

namespace velorix {

/// One video file in playback: a media player with its sound output always
/// attached and a video sink that receives the decoded pictures. Playback
/// keeps the course's states: after the end of the file the last picture
/// stays and play() changes nothing until stop() has rewound it.
///
/// Everything runs on the thread that made it; the framework decodes on
/// threads of its own.
class VideoPlayback : public QObject
{
    Q_OBJECT

public:
    /// `silent`: the sound output is muted (the render test never sounds).
    explicit VideoPlayback(bool silent = false, QObject *parent = nullptr);
    /// Ends playback, and with it the sound, at once.
    ~VideoPlayback() override;

    /// False when no media player could be made on this system; every other
    /// call then does nothing.
    bool isValid() const { return m_valid; }

    /// Loads `path` and waits, at most `timeoutMs` (≤ 0: the default), until its first picture
    /// is decoded or it turns out to hold sound only; it never plays. The
    /// wait runs the event loop without user input. Returns false when the
    /// file cannot be played, fails or did not answer in time.
    bool open(const QString &path, int timeoutMs = DefaultVideoRenderTestMs);

    /// The native picture size from the first decoded frame; empty when the
    /// file has no picture or it could not be read.
    QSize nativeSize() const { return m_nativeSize; }
    bool hasPicture() const { return !m_nativeSize.isEmpty(); }

    /// Plays on from where the picture is; nothing after the end of the
    /// file until stop().
    void play();
    /// Holds the picture; nothing after the end of the file.
    void pause();
    /// Rewinds to the start, shows the first picture again and stops.
    void stop();

    /// True from the end of the file until stop().
    bool atEnd() const { return m_atEnd; }
    /// True once the file failed during loading or playback.
    bool hasFailed() const { return m_failed; }
    /// The first error the framework reported (later ones are generic).
    QString errorString() const { return m_error; }

    QMediaPlayer *player() const { return m_player; }
    QVideoSink *videoSink() const { return m_sink; }
    /// The last picture the sink received; invalid before the first one.
    QVideoFrame lastFrame() const { return m_lastFrame; }

signals:
    /// Each picture the sink receives, empty ones left out.
    void frameChanged(const QVideoFrame &frame);
    /// Once, when the file fails during loading or playback.
    void failed();

private:
    void onStatus(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString &message);
    void onFrame(const QVideoFrame &frame);
    void fail(const QString &message);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    QVideoFrame m_lastFrame;
    QSize m_nativeSize;
    QString m_error;
    bool m_valid = false;
    bool m_atEnd = false;
    bool m_failed = false;
};

} // namespace velorix

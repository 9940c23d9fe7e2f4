#include "VideoPlayback.h"

#include "MediaBackend.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>
#include <QtDebug>

namespace velorix {

VideoPlayback::VideoPlayback(bool silent, QObject *parent)
    : QObject(parent)
{
    selectMediaBackend();
    m_player = new QMediaPlayer(this);
    // Without a sound output a file with sound only counts as invalid; with
    // no sound device the framework plays into nothing.
    m_audio = new QAudioOutput(this);
    m_audio->setMuted(silent);
    m_sink = new QVideoSink(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_sink);
    m_valid = m_player->isAvailable();

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayback::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &VideoPlayback::onError);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoPlayback::onFrame);
}

VideoPlayback::~VideoPlayback()
{
    // The sound must not outlive the window by a buffer's length.
    m_audio->setMuted(true);
    m_player->stop();
}

bool VideoPlayback::open(const QString &path, int timeoutMs)
{
    if (!m_valid)
        return false;
    if (timeoutMs <= 0)
        timeoutMs = DefaultVideoRenderTestMs;

    enum class Outcome { Waiting, Playable, Unplayable };
    Outcome outcome = Outcome::Waiting;
    QEventLoop loop;
    const auto settle = [&](Outcome result) {
        if (outcome != Outcome::Waiting)
            return;
        outcome = result;
        loop.quit();
    };

    QList<QMetaObject::Connection> waits;
    waits << connect(this, &VideoPlayback::failed, &loop, [&] { settle(Outcome::Unplayable); });
    waits << connect(this, &VideoPlayback::frameChanged, &loop, [&] { settle(Outcome::Playable); });
    waits << connect(m_player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::LoadedMedia)
            return;
        if (m_player->hasVideo())
            m_player->pause(); // the first picture comes once paused
        else if (m_player->hasAudio())
            settle(Outcome::Playable);
        else
            settle(Outcome::Unplayable);
    });
    QTimer bound;
    bound.setSingleShot(true);
    waits << connect(&bound, &QTimer::timeout, &loop, [&] { settle(Outcome::Unplayable); });

    // Counted from before loading: the framework may take its time in there.
    bound.start(timeoutMs);
    m_player->setSource(QUrl::fromLocalFile(path));
    if (outcome == Outcome::Waiting) {
        // No click may reach a window while the course waits for the file.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    for (const QMetaObject::Connection &wait : waits)
        disconnect(wait);
    if (outcome != Outcome::Playable) {
        m_player->stop();
        return false;
    }
    return true;
}

void VideoPlayback::play()
{
    // The framework would start again from the beginning.
    if (!m_valid || m_atEnd || m_failed)
        return;
    m_player->play();
}

void VideoPlayback::pause()
{
    // After the end the framework would go back to the first picture.
    if (!m_valid || m_atEnd || m_failed)
        return;
    m_player->pause();
}

void VideoPlayback::stop()
{
    if (!m_valid)
        return;
    m_atEnd = false;
    // Paused at the start rather than stopped: the framework shows the first
    // picture again, and play() starts from there.
    m_player->pause();
    m_player->setPosition(0);
}

void VideoPlayback::onStatus(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::EndOfMedia)
        m_atEnd = true;
    else if (status == QMediaPlayer::InvalidMedia)
        fail(QStringLiteral("invalid media"));
}

void VideoPlayback::onError(QMediaPlayer::Error error, const QString &message)
{
    if (error != QMediaPlayer::NoError)
        fail(message);
}

void VideoPlayback::onFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    m_lastFrame = frame;
    if (m_nativeSize.isEmpty())
        m_nativeSize = frame.size();
    emit frameChanged(frame);
}

void VideoPlayback::fail(const QString &message)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = message;
    m_player->stop();
    emit failed();
}

} // namespace velorix

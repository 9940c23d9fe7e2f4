#pragma once

#include <CanRenderVideo.h>

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace velorix {

class VideoPlayback;
class VideoSurface;

/// The playback engine of the video window: a player for one file, its
/// sound output always attached, and its picture shown in a child of the
/// owner at the owner's top left corner. Every call does nothing when the
/// player could not be made.
class TVideoViewer
{
public:
    /// Loads `fileName` and waits, at most `openTimeoutMs`, for its first
    /// picture, which gives the native size. Never throws for a file that
    /// cannot be played: the sizes then stay 0.
    TVideoViewer(QWidget *owner, const QString &fileName, int openTimeoutMs = DefaultVideoRenderTestMs);
    /// Ends playback and the sound at once and removes the picture.
    ~TVideoViewer();

    TVideoViewer(const TVideoViewer &) = delete;
    TVideoViewer &operator=(const TVideoViewer &) = delete;

    /// The native picture size from the first decoded frame; 0 when the
    /// file has no picture or it could not be read.
    int VideoWidth() const { return m_videoWidth; }
    int VideoHeight() const { return m_videoHeight; }

    /// Plays on; after the end of the file nothing until Stop().
    void Play();
    void Pause();
    /// Rewinds to the start, repaints and stops.
    void Stop();
    /// The size of the picture's child window.
    void SetVideoWidth(int pixels);
    void SetVideoHeight(int pixels);

    VideoPlayback *playback() const { return m_playback.get(); }
    /// The picture's child window; null when the player could not be made.
    VideoSurface *output() const;

private:
    bool made() const;

    std::unique_ptr<VideoPlayback> m_playback;
    // A child of the owner, which may go first.
    QPointer<VideoSurface> m_output;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
};

} // namespace velorix

/*
 * Pairs a VideoPlayback with a VideoSurface child of the owner. Frames reach the surface through
 * frameChanged, and the surface is sized to the video's native size. Every control call does
 * nothing when the playback is not valid.
 */
#include "uVideoViewer.h"

#include "VideoSurface.h"

#include <VideoPlayback.h>

#include <QWidget>

namespace velorix {

TVideoViewer::TVideoViewer(QWidget *owner, const QString &fileName, int openTimeoutMs)
    : m_playback(std::make_unique<VideoPlayback>())
{
    // With invalid playback no surface is made, and output() has nothing to give.
    if (!m_playback->isValid())
        return;
    m_output = new VideoSurface(owner);
    QObject::connect(m_playback.get(), &VideoPlayback::frameChanged, m_output, &VideoSurface::setFrame);
    m_output->move(0, 0);
    if (!m_playback->open(fileName, openTimeoutMs)) {
        // Nothing to show: the window keeps its frame and menu only.
        m_output->hide();
        return;
    }
    const QSize size = m_playback->nativeSize();
    if (size.isEmpty()) {
        m_output->hide();
        return;
    }
    m_videoWidth = size.width();
    m_videoHeight = size.height();
    m_output->resize(size);
}

TVideoViewer::~TVideoViewer()
{
    // The playback goes first, so it has stopped before the surface it feeds is deleted.
    m_playback.reset();
    delete m_output;
}

VideoSurface *TVideoViewer::output() const
{
    return m_output.data();
}

bool TVideoViewer::made() const
{
    return m_playback->isValid();
}

void TVideoViewer::Play()
{
    if (made())
        m_playback->play();
}

void TVideoViewer::Pause()
{
    if (made())
        m_playback->pause();
}

void TVideoViewer::Stop()
{
    if (!made())
        return;
    m_playback->stop();
    // repaint() draws at once rather than scheduling, so the surface's last frame shows
    // immediately after stopping.
    if (m_output)
        m_output->repaint();
}

void TVideoViewer::SetVideoWidth(int pixels)
{
    if (made() && m_output)
        m_output->resize(qMax(0, pixels), m_output->height());
}

void TVideoViewer::SetVideoHeight(int pixels)
{
    if (made() && m_output)
        m_output->resize(m_output->width(), qMax(0, pixels));
}

} // namespace velorix

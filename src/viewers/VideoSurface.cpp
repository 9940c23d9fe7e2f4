/*
 * Shows the last valid video frame over the whole widget, or black before the first one, and
 * reports each accepted frame's start time.
 */
#include "VideoSurface.h"

#include <QPainter>

namespace velorix {

VideoSurface::VideoSurface(QWidget *parent)
    : QWidget(parent)
{
    // Each paint covers the whole rectangle, with black or with the frame, so Qt need not clear
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoSurface::setFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    m_frame = frame;
    update();
    emit frameReceived(frame.startTime());
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_frame.isValid()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    m_frame.paint(&painter, rect(), QVideoFrame::PaintOptions{Qt::black});
}

} // namespace velorix

#pragma once

#include <QVideoFrame>
#include <QWidget>

namespace velorix {

/// The video picture: paints the last frame it was given, scaled to fill
/// it. A plain widget rather than a native video window, so that what it
/// shows can be grabbed and checked like any other widget.
class VideoSurface : public QWidget
{
    Q_OBJECT

public:
    explicit VideoSurface(QWidget *parent = nullptr);

    /// Shows `frame` from the next paint on; an empty frame keeps the last
    /// picture (the framework sends one when it stops).
    void setFrame(const QVideoFrame &frame);
    /// The picture shown; invalid before the first one.
    QVideoFrame frame() const { return m_frame; }

signals:
    /// Each picture taken for showing, with its start time in the file (µs).
    void frameReceived(qint64 startTimeUs);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVideoFrame m_frame;
};

} // namespace velorix

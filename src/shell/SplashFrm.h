#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QTimer;

namespace velorix {

/// The splash window shown while the program starts: borderless, client area
/// 261 x 240, centred on the screen, showing `Splash` stretched over it.
/// `Timer` (2000 ms) runs from the moment the window is created; its handler
/// only stops it, so a running timer means the splash time is not over yet.
class TSplashForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 261;
    static constexpr int ClientHeight = 240;
    static constexpr int SplashTimeMs = 2000;

    explicit TSplashForm(QWidget *parent = nullptr);

    /// True once the window has been shown for its 2000 ms.
    bool splashTimeOver() const;

    /// The splash picture, drawn by the program itself at `size`.
    static QImage picture(const QSize &size = QSize(ClientWidth, ClientHeight));

    QLabel *Splash = nullptr;
    QTimer *Timer = nullptr;

private slots:
    void TimerTimer();
};

} // namespace velorix

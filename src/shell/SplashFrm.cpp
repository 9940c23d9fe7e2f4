/*
 * Builds the splash window and draws its picture. The constructor starts a precise timer, fixes
 * the window size, fills the window with a label showing picture() and centres it on the primary
 * screen. TimerTimer() stops the timer at its first timeout, so splashTimeOver() only checks
 * whether the timer is still active. picture() paints everything in code and scales it to the
 * height: a vertical gradient, a glowing core, three rotated rings that each carry a small dot,
 * and three centred lines of text.
 */
#include "SplashFrm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QtMath>

namespace velorix {

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // The timer runs from creation, not from showing, so slow steps after
    // this one eat into the 2000 ms instead of adding to them.
    Timer = new QTimer(this);
    Timer->setInterval(SplashTimeMs);
    // A coarse timer may fire 5% early; the splash must stay the full time.
    Timer->setTimerType(Qt::PreciseTimer);
    connect(Timer, &QTimer::timeout, this, &TSplashForm::TimerTimer);
    Timer->start();

    setFixedSize(ClientWidth, ClientHeight);
    Splash = new QLabel(this);
    Splash->setGeometry(0, 0, ClientWidth, ClientHeight);
    // Scaled contents keep the picture filling the label if the label's size ever differs from the
    // picture's.
    Splash->setScaledContents(true);
    Splash->setPixmap(QPixmap::fromImage(picture()));

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        // The splash is centred on the whole screen geometry, not on the available area the shell
        // window uses.
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

bool TSplashForm::splashTimeOver() const
{
    return !Timer->isActive();
}

void TSplashForm::TimerTimer()
{
    Timer->stop();
}

QImage TSplashForm::picture(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(0x12, 0x3a, 0x6b));
    sky.setColorAt(1.0, QColor(0x0b, 0x7a, 0x8c));
    p.fillRect(image.rect(), sky);

    // An orbit emblem: a glowing core with three tilted rings.
    const QPointF centre(w / 2, h * 0.38);
    QRadialGradient glow(centre, h * 0.16);
    glow.setColorAt(0.0, QColor(255, 236, 160));
    glow.setColorAt(0.45, QColor(255, 190, 70));
    glow.setColorAt(1.0, QColor(255, 190, 70, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, h * 0.16, h * 0.16);

    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(centre);
        // Rotations of -30, 30 and 90 degrees put the rings 60 degrees apart around the core.
        p.rotate(i * 60.0 - 30.0);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2.0));
        p.drawEllipse(QPointF(), w * 0.30, h * 0.09);
        const qreal a = qDegreesToRadians(40.0 + i * 110.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 230, 255));
        // Each dot sits on its own ring at parametric angles of 40, 150 and 260 degrees, placed in
        // that ring's rotated frame.
        p.drawEllipse(QPointF(w * 0.30 * qCos(a), h * 0.09 * qSin(a)), 4.5, 4.5);
        p.setBrush(Qt::NoBrush);
        p.restore();
    }

    QFont title = p.font();
    // At the default height of 240 pixels, the title is 31 pixels high and the smaller lines are
    // 14.
    title.setPixelSize(qRound(h * 0.13));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, h * 0.60, w, h * 0.16), Qt::AlignCenter, QStringLiteral("Велорикс"));

    QFont small = p.font();
    small.setPixelSize(qRound(h * 0.06));
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(220, 240, 255));
    p.drawText(QRectF(0, h * 0.76, w, h * 0.09), Qt::AlignCenter, QStringLiteral("8 класс"));
    p.setPen(QColor(200, 225, 240, 180));
    p.drawText(QRectF(0, h * 0.88, w, h * 0.08), Qt::AlignCenter, QStringLiteral("Загрузка…"));
    p.end();
    return image;
}

} // namespace velorix

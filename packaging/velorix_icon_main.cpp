// Draws the program's icon, an atom on a blue tile, as a PNG of the size
// asked for. The build makes every size the desktop's icon theme uses, so no
// drawing program is needed.
//
//   velorix-icon SIZE OUTPUT.png
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// Drawn on a 256-unit square and scaled, so every size has the same shape.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = size / 256.0;
    painter.scale(scale, scale);

    QLinearGradient tile(0, 8, 0, 248);
    tile.setColorAt(0, QColor(0x2B, 0x7B, 0xD8));
    tile.setColorAt(1, QColor(0x17, 0x4A, 0x8F));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);

    // Lines thinner than a pixel vanish at 16 × 16.
    const qreal orbitWidth = qMax(12.0, 1.4 / scale);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), orbitWidth));
    for (int angle : {0, 60, -60}) {
        painter.save();
        painter.translate(128, 128);
        painter.rotate(angle);
        painter.drawEllipse(QPointF(0, 0), 92, 34);
        painter.restore();
    }

    const QColor gold(0xFF, 0xC8, 0x3D);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gold);
    painter.drawEllipse(QPointF(128, 128), 22, 22);
    painter.drawEllipse(QPointF(220, 128), 12, 12);
    painter.end();
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velorix-icon SIZE OUTPUT.png\n");
        return 2;
    }
    char *end = nullptr;
    const long size = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || size < 16 || size > 1024) {
        std::fprintf(stderr, "velorix-icon: size must be 16 to 1024 pixels, not '%s'\n", argv[1]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (!drawIcon(int(size)).save(output, "PNG")) {
        std::fprintf(stderr, "velorix-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

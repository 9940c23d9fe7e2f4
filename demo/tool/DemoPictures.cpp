/*
 * Draws five demo pictures by formula and writes them as JPEG. Each entry of kinds pairs a name
 * and size with a painter giving a colour for any pixel; encode asks it for every pixel row by
 * row, rounds and clamps the channels, and hands each row to libjpeg writing into memory.
 * demoPicture encodes anew on each call.
 */
#include "DemoPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace velorix::demo {

namespace {

struct Rgb
{
    double r, g, b;
};

using Painter = std::function<Rgb(int x, int y)>;

struct Kind
{
    const char *name;
    int width;
    int height;
    bool progressive;
    Painter paint;
};

Rgb mix(const Rgb &a, const Rgb &b, double t)
{
    // Because t is clamped, fractions past either end stay at that end's colour: map's water at h
    // = -1.8 gives t = 0, and anything deeper keeps the same blue.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A fixed grain, the same on every build.
double grain(int x, int y)
{
    // Unsigned arithmetic wraps, so each position always hashes to the same value; its low byte is
    // scaled into -0.5 to 0.5.
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFF) / 255.0 - 0.5;
}

bool near(double value, double width)
{
    // True when value lies within width of a whole number; scaling the quantity first sets the
    // spacing, as with map's contours every 1/8 of height.
    return std::abs(value - std::round(value)) < width;
}

// A pendulum on its stand: black outlines on white.
Rgb drawing(int x, int y)
{
    const Rgb white{255, 255, 255}, black{20, 20, 20}, bob{200, 60, 40}, wood{150, 110, 60};
    if (y > 440 && y < 455 && x > 120 && x < 520)
        return wood;
    if (x > 150 && x < 162 && y > 60 && y <= 440)
        return wood;
    if (y > 60 && y < 72 && x > 150 && x < 420)
        return wood;
    const double px = 400, py = 72, bx = 470, by = 330;
    const double dx = bx - px, dy = by - py;
    // t is the pixel's projection along the rod from pivot (400, 72) to bob centre (470, 330), 0
    // at the pivot and 1 at the bob; distance is its offset from that line.
    const double t = ((x - px) * dx + (y - py) * dy) / (dx * dx + dy * dy);
    const double distance = std::abs((x - px) * dy - (y - py) * dx) / std::hypot(dx, dy);
    const double r = std::hypot(x - bx, y - by);
    // Within radius 31 the bob is filled; the ring from 31 to 34 is its outline.
    if (r < 34)
        return r > 31 ? black : bob;
    if (t > 0 && t < 1 && distance < 1.6)
        return black;
    // The swing's arc, dashed.
    const double arc = std::hypot(x - px, y - py);
    // A circle of radius 266 about the pivot, near the rod's length of about 267; keeping the
    // scaled angle near whole values breaks it into dashes.
    if (std::abs(arc - 266) < 1.2 && y > 280 && near(std::atan2(y - py, x - px) * 40, 0.25))
        return black;
    return white;
}

double terrain(double x, double y)
{
    return std::sin(x / 610.0) * std::cos(y / 480.0) + 0.6 * std::sin((x + 2 * y) / 1130.0)
           + 0.35 * std::cos((3 * x - y) / 700.0) + 0.15 * std::sin(x / 97.0 + y / 131.0);
}

// A relief map: water, lowland, hills, contour lines and a grid.
Rgb map(int x, int y)
{
    const double h = terrain(x, y);
    Rgb colour;
    if (h < -0.55)
        colour = mix({60, 110, 190}, {120, 170, 220}, (h + 1.8) / 1.25);
    else if (h < 0.4)
        colour = mix({120, 180, 100}, {220, 210, 130}, (h + 0.55) / 0.95);
    else
        colour = mix({200, 160, 100}, {120, 80, 50}, (h - 0.4) / 1.2);
    // Contours are drawn only on land, wherever 8·h is within 0.03 of an integer.
    if (h > -0.55 && near(h * 8, 0.03))
        colour = mix(colour, {90, 60, 30}, 0.6);
    if (x % 500 < 2 || y % 500 < 2)
        colour = mix(colour, {40, 40, 40}, 0.7);
    return colour;
}

// Mountains at dusk, very wide.
Rgb panorama(int x, int y)
{
    const double ridge = 250 + 70 * std::sin(x / 700.0) + 35 * std::sin(x / 173.0 + 1.0) + 12 * std::sin(x / 41.0);
    const double sun = std::hypot(x - 9000.0, y - 160.0);
    if (y < ridge) {
        Rgb sky = mix({40, 60, 140}, {250, 170, 110}, y / 300.0);
        if (sun < 60)
            return {255, 240, 200};
        // The glow's weight falls with distance from the sun at (9000, 160): 40 / 61 ≈ 0.66 at its
        // edge, about 0.1 at 400 pixels.
        return mix(sky, {255, 220, 160}, 40.0 / (sun + 1.0));
    }
    const double far = 360 + 20 * std::sin(x / 300.0);
    if (y < far)
        return mix({70, 60, 90}, {50, 70, 60}, (y - ridge) / 120.0);
    return mix({60, 110, 50}, {30, 60, 25}, (y - far) / 150.0);
}

// Sea, shore and a lighthouse, with a photograph's grain.
Rgb photo(int x, int y)
{
    const double horizon = 900 + 15 * std::sin(x / 400.0);
    Rgb colour;
    if (y < horizon)
        colour = mix({110, 160, 220}, {220, 230, 240}, y / horizon);
    else if (y < 1500 + 80 * std::sin(x / 500.0))
        colour = mix({40, 90, 140}, {20, 60, 100}, (y - horizon) / 600.0 + 0.1 * std::sin(x / 13.0 + y / 7.0));
    else
        colour = mix({210, 190, 150}, {170, 150, 110}, (y - 1500) / 500.0);
    // The lighthouse is painted over sea and sky before the grain; its bands alternate every 120
    // rows, so y = 600 gives band 5, odd, and light grey.
    if (x > 2200 && x < 2300 && y > 500 && y < 1500)
        colour = (y / 120) % 2 ? Rgb{230, 230, 230} : Rgb{200, 40, 40};
    const double g = 18 * grain(x, y);
    return {colour.r + g, colour.g + g, colour.b + g};
}

// A bar heated at one end: the colour runs from hot to cold, with arrows.
Rgb vocab(int x, int y)
{
    const Rgb background{250, 248, 240};
    if (y > 250 && y < 350 && x > 100 && x < 700) {
        if (y < 254 || y > 346 || x < 104 || x > 696)
            return {30, 30, 30};
        return mix({230, 40, 30}, {40, 80, 220}, (x - 100) / 600.0);
    }
    if (y > 350 && y < 460) {
        // Scaling x by 1.6 narrows the flame: radius 50 reaches about 31 pixels sideways and 50 up
        // and down.
        const double flame = std::hypot((x - 130) * 1.6, y - 405.0);
        if (flame < 50)
            return mix({255, 230, 80}, {240, 90, 20}, flame / 50.0);
    }
    for (int arrow = 0; arrow < 4; ++arrow) {
        const int ax = 200 + arrow * 130;
        if (y > 195 && y < 205 && x > ax && x < ax + 80)
            return {60, 60, 60};
        // The arrowhead's half-height shrinks from about 13 at its base to 0 at its tip, 20 pixels
        // on.
        if (x >= ax + 80 && x < ax + 100 && std::abs(y - 200) < (ax + 100 - x) / 1.5)
            return {60, 60, 60};
    }
    return background;
}

const Kind kinds[] = {
    {"drawing", 640, 480, false, drawing},   {"map", 6000, 4000, true, map},
    {"panorama", 16384, 512, false, panorama}, {"photo", 3000, 2000, false, photo},
    {"vocab", 800, 600, false, vocab},
};

unsigned char sample(double value)
{
    // Rounds, then clamps: 263.4 gives 255 and -4.6 gives 0.
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

QByteArray encode(const Kind &kind)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(kind.width);
    info.image_height = JDIMENSION(kind.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    info.optimize_coding = TRUE;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Only one row is held at a time: 16384 × 3 = 49152 bytes for the panorama.
    std::vector<unsigned char> row(size_t(kind.width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < kind.width; ++x) {
            const Rgb c = kind.paint(x, y);
            row[size_t(x) * 3] = sample(c.r);
            row[size_t(x) * 3 + 1] = sample(c.g);
            row[size_t(x) * 3 + 2] = sample(c.b);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg allocated the output buffer; it is copied into the QByteArray, then released with
    // free.
    QByteArray picture(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return picture;
}

} // namespace

QStringList pictureKinds()
{
    QStringList names;
    for (const Kind &kind : kinds)
        names << QString::fromLatin1(kind.name);
    return names;
}

QByteArray demoPicture(const QString &kind)
{
    for (const Kind &entry : kinds)
        if (kind == QLatin1String(entry.name))
            return encode(entry);
    return QByteArray();
}

} // namespace velorix::demo

#pragma once

#include <QByteArray>

#include <functional>

namespace velorix::test {

/// A small picture written by libjpeg: a gradient in grey (1 component) or
/// colour (3), baseline or progressive.
QByteArray jpegPicture(int width, int height, int components, bool progressive = false);

/// How jpegWith() writes its picture.
struct JpegOptions
{
    int width = 64;
    int height = 48;
    /// 1 grey, 3 colour (YCbCr), 4 CMYK.
    int components = 3;
    bool progressive = false;
    bool arithmetic = false;
    /// Luma sampling factors: 2,1 is 4:2:2, 1,2 is 4:4:0, 2,2 is 4:2:0.
    int hSampling = 2;
    int vSampling = 2;
    /// MCU rows between restart markers; 0 writes none.
    int restartRows = 0;
    /// An APP1 "Exif" block before the frame.
    bool exif = false;
    int quality = 80;
};

/// A picture written with `options`: the same gradient as jpegPicture().
QByteArray jpegWith(const JpegOptions &options);

/// A picture written with `options` whose row `y` (width × components
/// samples) `paintRow` fills.
QByteArray jpegWith(const JpegOptions &options, const std::function<void(int y, unsigned char *row)> &paintRow);

/// `jpeg` with its frame header changed to announce `width` × `height`:
/// the data that follows no longer matches, as in a damaged file.
QByteArray withFrameSize(QByteArray jpeg, int width, int height);

/// `jpeg` with its frame header's sample precision changed to `bits`.
QByteArray withPrecision(QByteArray jpeg, int bits);

/// Where the frame header's length field starts (after FF Cx), or -1.
int frameHeaderOffset(const QByteArray &jpeg);

/// `jpeg` with its last scan (from its start-of-scan marker to the end of
/// image) repeated `times` more times: each repeat refines nothing, but the
/// decoder passes over every block again.
QByteArray withLastScanRepeated(const QByteArray &jpeg, int times);

/// A flat grey progressive picture of `size` × `size`: a few bytes of data
/// for many blocks, as Huffman coding goes.
QByteArray flatProgressive(int size);

/// Pictures whose decoding would take far more work than their bytes can
/// stand for: an arithmetic-coded picture of 64 × 48 whose header announces
/// 65,500 × 65,500 (the decoder fills in zeros where its data ends), and a
/// flat progressive picture of 2048 × 2048 whose last scan comes 50 more
/// times.
QByteArray arithmeticSizeBomb();
QByteArray repeatedScanBomb();

} // namespace velorix::test

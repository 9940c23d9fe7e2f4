#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

namespace velorix {

/// What a JPEG header tells without decoding.
struct JpegHeader
{
    QSize fullSize;
    /// The output size at 1/8, 1/4, 1/2 and 1/1, as the decoder computes it
    /// (fractions rounded up).
    QSize scaled[4];
    /// The colour space the file declares: "grayscale", "YCbCr", "RGB",
    /// "CMYK", "YCCK" or "unknown".
    QString colourSpace;
    /// True for a progressive picture, which is decoded whole before any row shows.
    bool progressive = false;

    /// The size at `denominator` (8, 4, 2 or 1).
    QSize sizeAt(int denominator) const;
};

/// Scaled decoding of JPEG pictures held in memory, on libjpeg-turbo.
/// Every function may run on any thread; none keeps state between calls.
class JpegDecoder
{
public:
    enum class Quality {
        /// The fast integer transform, no smoothing of chroma: for the screen.
        Fast,
        /// The accurate transform with fancy upsampling: for printing.
        Accurate
    };

    struct Result
    {
        /// Null when nothing could be decoded.
        QImage image;
        /// The data ended early or was corrupt: the rows that did not decode
        /// are grey, as image programs show them. The image is null when the
        /// data cannot back the picture's size (its decoding would take more
        /// work than its bytes allow).
        bool damaged = false;
        /// Stopped by `cancel`; the image is null then.
        bool cancelled = false;
        /// Why the image is null or damaged.
        QString error;
    };

    /// Reads the header. Returns nothing and sets `error` when `data` holds
    /// no picture the decoder can decode (no JPEG, a truncated header, a
    /// precision other than 8 bits).
    static std::optional<JpegHeader> readHeader(const QByteArray &data, QString *error = nullptr);

    /// Decodes `data` at 1/`denominator` (8, 4, 2 or 1) into an RGB32 or
    /// Grayscale8 image. libjpeg's own working memory is held to
    /// `memoryLimit` bytes (0: no limit). A set `cancel` stops the decoding
    /// between rows.
    static Result decode(const QByteArray &data, int denominator, Quality quality, qint64 memoryLimit = 0,
                         const std::atomic_bool *cancel = nullptr);
};

} // namespace velorix

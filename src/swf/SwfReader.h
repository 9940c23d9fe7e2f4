#pragma once

#include "SwfInfo.h"
#include "SwfMovie.h"

#include <QByteArray>
#include <QString>

namespace velorix {

/// Native reader of Flash movies (SWF): FWS, CWS (zlib) and ZWS (LZMA).
///
/// It accepts what a player plays and checks what is there: the signature,
/// a non-zero version, a body that decompresses without damage, the stage
/// rectangle, frame rate and frame count, and a tag stream in which every tag
/// header and length lies inside the body and which ends with the End tag (or
/// fills the body exactly). Players trust neither length field: a body that
/// ends before its declared length (a file cut short, an LZMA stream shorter
/// than said) is played as far as it goes, its last tag possibly cut off; a
/// declared length of 0, or too small for any movie, means "the whole file";
/// a length beyond the body limit is read the same way, up to the limit.
/// A movie without its header fields, a damaged zlib stream or undecodable
/// LZMA data is refused. Nothing is played.
///
/// Readers never crash on bad input: every entry point returns a result whose
/// isValid() is false and whose errorString() says why. Data after the
/// declared length (trailing bytes of a file, surplus output of a compressed
/// stream) is ignored, as players ignore it.
///
/// inspect() is the cheap validity test: one pass of decompression into a
/// buffer sized from the header (within the limit and what the data can
/// hold), then a walk over the tag headers. It is what TotalFrames,
/// start-up's course shell check and the content decoder's Flash test rely
/// on. read() keeps the body and the tags as well.
///
/// The reader holds only its settings; one object may be used for any number
/// of movies, and const calls are safe from several threads.
class SwfReader
{
public:
    /// Bodies larger than this are refused unless setMaximumBodySize() says
    /// otherwise. The 4-byte length field is never taken as a size to
    /// allocate: a movie declaring more is read as far as its data goes.
    static constexpr qint64 DefaultMaximumBodySize = qint64(512) * 1024 * 1024;

    void setMaximumBodySize(qint64 bytes) { m_maximumBodySize = bytes; }
    qint64 maximumBodySize() const { return m_maximumBodySize; }

    /// Checks the movie held in memory. The data is not copied for FWS.
    SwfInfo inspect(const QByteArray &data) const;
    /// Same, on a raw buffer of `size` bytes that stays alive during the call.
    SwfInfo inspect(const char *data, qint64 size) const;
    /// Checks the movie file at `path`, reading no more of it than a movie of
    /// its declared length can use. A missing or unreadable file gives an
    /// invalid result with the reason.
    SwfInfo inspectFile(const QString &path) const;

    /// Like inspect(), and keeps the uncompressed body and the tag list.
    SwfMovie read(const QByteArray &data) const;
    SwfMovie readFile(const QString &path) const;

    /// Frame count of a valid movie, 0 for anything else (missing file,
    /// damaged movie): what the Flash player control answers as TotalFrames.
    static int totalFrames(const QString &path);
    static int totalFrames(const QByteArray &data);

private:
    qint64 m_maximumBodySize = DefaultMaximumBodySize;
};

} // namespace velorix

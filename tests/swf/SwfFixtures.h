#pragma once

#include "SwfInfo.h"

#include <QByteArray>

namespace velorix {

/// Movies for the reader tests, made by our own writer, and the small
/// byte surgeries that damage them in known ways.
namespace SwfFixtures {

/// Three frames, 640 x 480 twips*20, 12.5 fps: a DoAction in frame 1, a
/// 200-byte tag (long tag header) in frame 2, an empty frame 3.
QByteArray sampleMovie(SwfCompression compression);
/// The uncompressed body of sampleMovie() (everything after the header).
QByteArray sampleBody();

/// A movie whose body is `body` as given; the declared length is
/// `8 + declaredBodySize` (the body's own size when negative).
QByteArray wrap(const QByteArray &body, SwfCompression compression, qint64 declaredBodySize = -1);

/// `movie` with its declared length field set to `length`.
QByteArray withDeclaredLength(QByteArray movie, quint32 length);

/// A CWS movie whose first deflate block has the reserved block type.
QByteArray brokenDeflateBlock();

} // namespace SwfFixtures

} // namespace velorix

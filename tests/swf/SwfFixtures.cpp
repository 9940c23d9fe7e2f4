/*
 * Builds the byte movies the reader tests use. sampleWriter makes the same three-frame movie each
 * time, and the public functions serialize it, return its body, or hand-build a header around any
 * body so the declared length and compression can disagree with the content. zlib bodies come from
 * compress2, and LZMA bodies from liblzma's alone format, rearranged into the SWF layout.
 */
#include "SwfFixtures.h"

#include "Avm1Builder.h"
#include "SwfMovie.h"
#include "SwfWriter.h"

#include <lzma.h>
#include <zlib.h>

namespace velorix {

namespace {

// Returned by value, so each fixture starts from an identical fresh writer. The 200-byte tag is
// long enough to need the long tag header form.
SwfWriter sampleWriter()
{
    SwfWriter writer(10);
    writer.setFrameSize(640, 480);
    writer.setFrameRate(12.5);
    writer.setBackgroundColor(0x336699);
    Avm1Builder actions;
    actions.getUrl(QStringLiteral("FSCommand:start"), QStringLiteral("now"));
    writer.addDoAction(actions.code());
    writer.showFrame();
    QByteArray blob;
    for (int i = 0; i < 200; ++i)
        blob.append(char(i * 7));
    writer.addTag(87, blob);
    writer.showFrame();
    writer.showFrame();
    return writer;
}

} // namespace

QByteArray SwfFixtures::sampleMovie(SwfCompression compression)
{
    return sampleWriter().toByteArray(compression);
}

QByteArray SwfFixtures::sampleBody()
{
    return sampleWriter().body();
}

QByteArray SwfFixtures::wrap(const QByteArray &body, SwfCompression compression, qint64 declaredBodySize)
{
    // Our writer keeps its header and its body consistent; these fixtures
    // need them apart, so compress here with the plain libraries.
    const quint32 length = quint32((declaredBodySize < 0 ? body.size() : declaredBodySize) + 8);
    QByteArray movie;
    // Standard SWF header: a 3-byte signature chosen by compression, one version byte, then the
    // 4-byte length written little-endian below.
    movie.append(compression == SwfCompression::None ? "FWS" : compression == SwfCompression::Zlib ? "CWS" : "ZWS");
    movie.append(char(10));
    for (int i = 0; i < 4; ++i)
        movie.append(char((length >> (8 * i)) & 0xff));
    if (compression == SwfCompression::None) {
        movie.append(body);
    } else if (compression == SwfCompression::Zlib) {
        // compressBound gives a big enough buffer; compress2 at level 9 shrinks size to the bytes
        // actually written.
        uLongf size = compressBound(uLong(body.size()));
        QByteArray out(qsizetype(size), '\0');
        compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(body.constData()),
                  uLong(body.size()), 9);
        movie.append(out.constData(), qsizetype(size));
    } else {
        // The alone format starts with 13 bytes: 5 property bytes and an 8-byte uncompressed size.
        // The SWF form wants the 4-byte compressed length, the 5 property bytes, then the raw
        // stream, so that 8-byte size is dropped below.
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 6);
        options.dict_size = 1 << 16;
        lzma_stream strm = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&strm, &options) != LZMA_OK)
            return {};
        // A single LZMA_FINISH call must finish within twice the body plus 1024 bytes; anything
        // short of LZMA_STREAM_END returns an empty array.
        QByteArray out(body.size() * 2 + 1024, '\0');
        strm.next_in = reinterpret_cast<const uint8_t *>(body.constData());
        strm.avail_in = size_t(body.size());
        strm.next_out = reinterpret_cast<uint8_t *>(out.data());
        strm.avail_out = size_t(out.size());
        const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
        const qsizetype produced = out.size() - qsizetype(strm.avail_out);
        lzma_end(&strm);
        if (ret != LZMA_STREAM_END)
            return {};
        const quint32 dataSize = quint32(produced - 13);
        for (int i = 0; i < 4; ++i)
            movie.append(char((dataSize >> (8 * i)) & 0xff));
        movie.append(out.constData(), 5);
        movie.append(out.constData() + 13, produced - 13);
    }
    return movie;
}

// Overwrites bytes 4 to 7, little-endian. movie is taken by value, so the caller's array is
// unchanged. It needs at least 8 bytes.
QByteArray SwfFixtures::withDeclaredLength(QByteArray movie, quint32 length)
{
    for (int i = 0; i < 4; ++i)
        movie[4 + i] = char((length >> (8 * i)) & 0xff);
    return movie;
}

QByteArray SwfFixtures::brokenDeflateBlock()
{
    QByteArray movie = sampleMovie(SwfCompression::Zlib);
    // Byte 10 opens the first deflate block: bits 1-2 are its type; 3 is reserved.
    movie[10] = char(quint8(movie[10]) | 0x06);
    return movie;
}

} // namespace velorix

/*
 * Builds a movie in memory: each added tag is encoded at once and appended to one byte array, and
 * showFrame() also counts frames. body() and toByteArray() rebuild everything on every call, so
 * settings may change at any time before them. body() writes the stage rectangle, the 8.8 frame
 * rate, the frame count, the optional FileAttributes and SetBackgroundColor tags, the added tags
 * and End. toByteArray() puts the signature, a version byte and the uncompressed length plus 8
 * before the body, which is stored plain or compressed with zlib or LZMA.
 */
#include "SwfWriter.h"
#include "LittleEndian.h"

#include "SwfMovie.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace velorix {

namespace {

int signedBitsNeeded(qint32 value)
{
    // For a negative value its ones' complement gives the bits to count: -5 becomes 4, which needs
    // 3 bits, plus the sign gives 4, as 1011 is -5.
    quint32 magnitude = value < 0 ? ~quint32(value) : quint32(value);
    int bits = 1; // the sign bit
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

QByteArray zlibCompressed(const QByteArray &body)
{
    // compressBound() sizes the buffer so that compress2() cannot run out of room; any failure
    // gives an empty array, which toByteArray() refuses.
    uLongf size = compressBound(uLong(body.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(body.constData()), uLong(body.size()), 9) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

/// SWF's LZMA layout: 4-byte length of the LZMA data, the 5 property bytes,
/// then the LZMA data (closed with an end marker, so any decoder stops).
QByteArray lzmaCompressed(const QByteArray &body)
{
    lzma_options_lzma options;
    // lzma_lzma_preset() returns true when the preset cannot be set.
    if (lzma_lzma_preset(&options, 6))
        return {};
    // A dictionary larger than the body buys nothing and costs memory.
    quint32 dictionary = 4096;
    // Doubles from 4096 until it covers the body or reaches the preset's size: a 10000-byte body
    // gets 16384.
    while (dictionary < quint64(body.size()) && dictionary < options.dict_size)
        dictionary <<= 1;
    options.dict_size = dictionary;

    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&strm, &options) != LZMA_OK)
        return {};
    // When the output does not fit here, lzma_code() does not report LZMA_STREAM_END and the
    // result is empty.
    QByteArray out(qsizetype(body.size() + body.size() / 2 + 1024), Qt::Uninitialized);
    strm.next_in = reinterpret_cast<const uint8_t *>(body.constData());
    strm.avail_in = size_t(body.size());
    strm.next_out = reinterpret_cast<uint8_t *>(out.data());
    strm.avail_out = size_t(out.size());
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    const size_t produced = size_t(out.size()) - strm.avail_out;
    lzma_end(&strm);
    // The .lzma header is 5 property bytes and an 8-byte size.
    if (ret != LZMA_STREAM_END || produced < 13)
        return {};
    QByteArray result;
    // The 8-byte size is dropped: 100 bytes produced give a length of 87, then the 5 property
    // bytes, then those 87 bytes.
    appendU32(result, quint32(produced - 13));
    result.append(out.constData(), 5);
    result.append(out.constData() + 13, qsizetype(produced - 13));
    return result;
}

} // namespace

SwfWriter::SwfWriter(int version)
    : m_version(version)
{
    // 550 x 400 pixels are 11000 x 8000 twips.
    setFrameSize(550, 400);
}

void SwfWriter::setFrameSize(int widthPixels, int heightPixels)
{
    m_frameRect = QRect(0, 0, widthPixels * 20, heightPixels * 20);
}

void SwfWriter::setBackgroundColor(quint32 rgb)
{
    // Masking keeps the value at 0 or above, which body() takes as set; the default -1 means no
    // SetBackgroundColor tag.
    m_backgroundColor = rgb & 0xffffff;
}

void SwfWriter::setFileAttributes(quint32 flags)
{
    // Any quint32 is non-negative here, so a call always makes body() write the tag, even for 0.
    m_fileAttributes = flags;
}

void SwfWriter::addTag(quint16 code, const QByteArray &data)
{
    m_tags.append(encodeTag(code, data));
}

void SwfWriter::addDoAction(const QByteArray &actions)
{
    addTag(SwfTagCode::DoAction, actions);
}

void SwfWriter::showFrame()
{
    addTag(SwfTagCode::ShowFrame, {});
    ++m_frameCount;
}

QByteArray SwfWriter::encodeTag(quint16 code, const QByteArray &data)
{
    QByteArray out;
    // The code takes the upper 10 bits and the length the lower 6; 0x3f marks the long form, so a
    // 62-byte payload is short and a 63-byte one long.
    if (data.size() < 0x3f) {
        appendU16(out, (quint32(code) << 6) | quint32(data.size()));
    } else {
        appendU16(out, (quint32(code) << 6) | 0x3f);
        appendU32(out, quint32(data.size()));
    }
    out.append(data);
    return out;
}

QByteArray SwfWriter::encodeRect(const QRect &twips)
{
    // SWF order: Xmin, Xmax, Ymin, Ymax.
    const qint32 values[4] = {twips.left(), twips.left() + twips.width(), twips.top(), twips.top() + twips.height()};
    int bits = 0;
    for (qint32 v : values)
        bits = std::max(bits, signedBitsNeeded(v));
    QByteArray out((5 + 4 * bits + 7) / 8, '\0');
    int bit = 0;
    // Writes the low `count` bits of `value`, most significant first; a negative value keeps only
    // its low bits, which is its two's complement at that width.
    auto put = [&](quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i, ++bit) {
            if ((value >> i) & 1u)
                out[bit >> 3] = char(quint8(out[bit >> 3]) | (0x80 >> (bit & 7)));
        }
    };
    // The default stage needs 15 bits per value (11000 needs 14 plus the sign), so the record is
    // (5 + 60 + 7) / 8 = 9 bytes.
    put(quint32(bits), 5);
    for (qint32 v : values)
        put(quint32(v), bits);
    return out;
}

QByteArray SwfWriter::body() const
{
    QByteArray body = encodeRect(m_frameRect);
    // 8.8 fixed point: 24 fps becomes 6144, clamped to 0..65535.
    appendU16(body, quint32(std::clamp(std::lround(m_frameRate * 256.0), 0L, 0xffffL)));
    appendU16(body, quint32(std::min(m_frameCount, 0xffff)));
    if (m_fileAttributes >= 0) {
        QByteArray flags;
        appendU32(flags, quint32(m_fileAttributes));
        body.append(encodeTag(SwfTagCode::FileAttributes, flags));
    }
    if (m_backgroundColor >= 0) {
        QByteArray rgb;
        rgb.append(char((m_backgroundColor >> 16) & 0xff));
        rgb.append(char((m_backgroundColor >> 8) & 0xff));
        rgb.append(char(m_backgroundColor & 0xff));
        body.append(encodeTag(SwfTagCode::SetBackgroundColor, rgb));
    }
    body.append(m_tags);
    body.append(encodeTag(SwfTagCode::End, {}));
    return body;
}

QByteArray SwfWriter::toByteArray(SwfCompression compression) const
{
    const QByteArray plain = body();
    // The length field is 32 bits and counts the 8-byte header; a frame count past 16 bits is
    // refused rather than stored clamped.
    if (m_frameCount > 0xffff || plain.size() > qsizetype(0xffffffffu) - 8)
        return {};
    QByteArray stored;
    const char *signature = "FWS";
    switch (compression) {
    case SwfCompression::None:
        stored = plain;
        break;
    case SwfCompression::Zlib:
        signature = "CWS";
        stored = zlibCompressed(plain);
        break;
    case SwfCompression::Lzma:
        signature = "ZWS";
        stored = lzmaCompressed(plain);
        break;
    }
    // The body always holds at least the rectangle and End, so an empty result only comes from a
    // failed compression.
    if (stored.isEmpty())
        return {};
    QByteArray movie(signature, 3);
    movie.append(char(quint8(m_version)));
    // The length is the uncompressed size plus the header for every signature, whatever the
    // compressed size is.
    appendU32(movie, quint32(plain.size() + 8));
    movie.append(stored);
    return movie;
}

} // namespace velorix

#include "SwfReader.h"

#include <FolderHandle.h>

#include <QFile>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace velorix {

namespace {

constexpr qint64 HeaderSize = 8;
// "ZWS", version, length, then 4 bytes of compressed length and 5 of LZMA properties.
constexpr qint64 LzmaHeaderSize = 17;
// Smallest body: a 1-byte empty rectangle, frame rate and frame count.
constexpr qint64 MinimumBodySize = 5;
// zlib's documented limit: deflate never expands more than 1032:1. A body
// declared larger than that from the bytes at hand cannot be complete.
constexpr qint64 MaximumDeflateRatio = 1032;

quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

/// Signed bit field of `bits` bits starting `bitOffset` bits into `p`, MSB first.
qint32 signedBits(const uchar *p, int bitOffset, int bits)
{
    if (bits == 0)
        return 0;
    quint64 value = 0;
    for (int i = 0; i < bits; ++i) {
        const int bit = bitOffset + i;
        value = (value << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1u);
    }
    if (value & (quint64(1) << (bits - 1)))
        value |= ~quint64(0) << bits;
    return qint32(qint64(value));
}

} // namespace

class SwfReaderPrivate
{
public:
    /// The whole check on `size` bytes at `data`. Fills `info`; when `body` or
    /// `tags` are given, keeps the uncompressed body and the tag list there.
    static void analyse(const uchar *data, qint64 size, qint64 maximumBody, SwfInfo &info,
                        QByteArray *body, QVector<SwfTag> *tags);

private:
    // Decompress at most `cap` bytes of body into `out`, which ends as long
    // as what came out; a stream that ends early is no fault.
    static QString inflateBody(const uchar *in, qint64 inSize, qint64 cap, bool lengthGiven, QByteArray &out);
    static QString decodeLzmaBody(const uchar *data, qint64 size, qint64 cap, bool lengthGiven,
                                  QByteArray &out);
    static QString walk(const uchar *body, qint64 size, bool bodyCut, SwfInfo &info, QVector<SwfTag> *tags);
};

void SwfReaderPrivate::analyse(const uchar *data, qint64 size, qint64 maximumBody, SwfInfo &info,
                               QByteArray *body, QVector<SwfTag> *tags)
{
    info = SwfInfo();
    auto fail = [&info](const QString &why) { info.m_errorString = why; };

    if (!data || size < HeaderSize)
        return fail(QStringLiteral("Too short for a Flash movie header (%1 bytes)").arg(data ? size : 0));
    if (data[1] != 'W' || data[2] != 'S' || (data[0] != 'F' && data[0] != 'C' && data[0] != 'Z'))
        return fail(QStringLiteral("Not a Flash movie: unknown signature"));
    info.m_compression = data[0] == 'F' ? SwfCompression::None
                       : data[0] == 'C' ? SwfCompression::Zlib
                                        : SwfCompression::Lzma;
    info.m_version = data[3];
    if (info.m_version == 0)
        return fail(QStringLiteral("Flash movie version 0 is not valid"));
    info.m_fileLength = le32(data + 4);
    // Players take a length too small for any movie (0 among them) as no
    // length at all, and play what the file holds.
    const bool lengthGiven = info.m_fileLength >= HeaderSize + MinimumBodySize;
    const qint64 declaredBody = lengthGiven ? qint64(info.m_fileLength) - HeaderSize : -1;
    // The length is a claim about the movie, never a size to allocate: a
    // length beyond the limit is read as no length, as far as the data goes
    // up to the limit, and only a body really beyond it is refused.
    const bool lengthTrusted = lengthGiven && declaredBody <= maximumBody;
    const qint64 cap = lengthTrusted ? declaredBody : maximumBody;
    // One byte more than the limit tells a body beyond it.
    const qint64 decodeCap = lengthTrusted ? cap : maximumBody + 1;
    const auto overLimit = [&fail, maximumBody]() {
        fail(QStringLiteral("Movie body exceeds the limit of %1 bytes").arg(maximumBody));
    };

    const uchar *bodyData = nullptr;
    qint64 bodySize = 0;
    QByteArray buffer;
    switch (info.m_compression) {
    case SwfCompression::None: {
        const qint64 available = size - HeaderSize;
        if (!lengthTrusted && available > maximumBody)
            return overLimit();
        bodySize = std::min(available, cap);
        bodyData = data + HeaderSize;
        if (body)
            *body = QByteArray(reinterpret_cast<const char *>(bodyData), bodySize);
        break;
    }
    case SwfCompression::Zlib: {
        const QString error = inflateBody(data + HeaderSize, size - HeaderSize, decodeCap, lengthTrusted, buffer);
        if (!error.isEmpty())
            return fail(error);
        break;
    }
    case SwfCompression::Lzma: {
        if (size < LzmaHeaderSize)
            return fail(QStringLiteral("Movie is truncated: LZMA header incomplete"));
        const QString error = decodeLzmaBody(data, size, decodeCap, lengthTrusted, buffer);
        if (!error.isEmpty())
            return fail(error);
        break;
    }
    }
    if (info.m_compression != SwfCompression::None) {
        if (buffer.size() > cap)
            return overLimit();
        bodyData = reinterpret_cast<const uchar *>(buffer.constData());
        bodySize = buffer.size();
        if (body)
            *body = buffer;
    }
    info.m_bodyLength = bodySize;
    // A body shorter than declared was cut off (as a download is); players
    // play what arrived, so its last tag may be cut off as well.
    const bool bodyCut = bodySize < declaredBody || !lengthGiven;

    // Stage rectangle: 5 bits of field width, then four signed fields.
    if (bodySize < 1)
        return fail(QStringLiteral("Movie header is cut short"));
    const int bits = bodyData[0] >> 3;
    const qint64 rectBytes = (5 + 4 * bits + 7) / 8;
    if (rectBytes + 4 > bodySize)
        return fail(QStringLiteral("Movie header is cut short"));
    const qint32 xMin = signedBits(bodyData, 5, bits);
    const qint32 xMax = signedBits(bodyData, 5 + bits, bits);
    const qint32 yMin = signedBits(bodyData, 5 + 2 * bits, bits);
    const qint32 yMax = signedBits(bodyData, 5 + 3 * bits, bits);
    info.m_frameRect = QRect(QPoint(xMin, yMin), QPoint(xMax - 1, yMax - 1));
    info.m_frameRate = le16(bodyData + rectBytes) / 256.0;
    info.m_frameCount = le16(bodyData + rectBytes + 2);

    const QString error = walk(bodyData + rectBytes + 4, bodySize - rectBytes - 4, bodyCut, info, tags);
    if (!error.isEmpty())
        return fail(error);
    // A player shows a frame once its ShowFrame has arrived: a movie cut
    // before that has nothing to play (and deciphering with a wrong key
    // gives just such a body).
    if (bodyCut && !info.m_hasEndTag && info.m_showFrameCount == 0)
        return fail(QStringLiteral("Movie is truncated before its first frame"));
    info.m_complete = lengthGiven && bodySize == declaredBody && !info.m_tagsCut;
    info.m_errorString.clear();
}

namespace {

// First size of a decompression buffer. With the length given that is the
// length, unless the compressed bytes at hand cannot hold it (a length field
// must not make us allocate gigabytes); without one it grows from a guess.
qint64 firstRoom(qint64 cap, qint64 available, bool lengthGiven)
{
    if (lengthGiven)
        return std::min(cap, available * MaximumDeflateRatio + 1024);
    return std::min(cap, std::max<qint64>(available * 4, 65536));
}

// Makes room for more output after the `produced` bytes, up to `cap`.
void grow(QByteArray &out, qint64 produced, qint64 cap)
{
    if (produced >= out.size())
        out.resize(std::min(cap, std::max<qint64>(produced * 2, 65536)));
}

} // namespace

QString SwfReaderPrivate::inflateBody(const uchar *in, qint64 inSize, qint64 cap, bool lengthGiven,
                                      QByteArray &out)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return QStringLiteral("Cannot start zlib");
    out = QByteArray(firstRoom(cap, inSize, lengthGiven), Qt::Uninitialized);
    // avail_in/avail_out are 32-bit: hand over input and room in slices.
    zs.next_in = const_cast<Bytef *>(in);
    qint64 inLeft = inSize;
    QString error;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            zs.avail_in = uInt(std::min<qint64>(inLeft, UINT_MAX));
            inLeft -= zs.avail_in;
        }
        if (zs.avail_out == 0) {
            const qint64 produced = qint64(zs.total_out);
            if (produced >= cap)
                break; // the declared body is complete; anything after it is ignored
            grow(out, produced, cap);
            zs.next_out = reinterpret_cast<Bytef *>(out.data()) + produced;
            zs.avail_out = uInt(std::min<qint64>(out.size() - produced, UINT_MAX));
        }
        // Z_FINISH lets zlib skip its sliding window when the body fits.
        const int ret = inflate(&zs, Z_FINISH);
        if (ret == Z_STREAM_END)
            break;
        // Faults come first: a bad checksum read after the last body byte
        // still means the body is not what was written.
        if (ret == Z_MEM_ERROR) {
            error = QStringLiteral("Out of memory while decompressing the movie");
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            error = QStringLiteral("Damaged compressed body: %1")
                        .arg(QString::fromLatin1(zs.msg ? zs.msg : "bad data"));
            break;
        }
        if (ret == Z_OK || zs.avail_out == 0 || (zs.avail_in == 0 && inLeft > 0))
            continue;
        break; // the data ends before the stream does: what came out is the body
    }
    out.resize(qsizetype(std::min<qint64>(qint64(zs.total_out), cap)));
    inflateEnd(&zs);
    return error;
}

QString SwfReaderPrivate::decodeLzmaBody(const uchar *data, qint64 size, qint64 cap, bool lengthGiven,
                                         QByteArray &out)
{
    // SWF keeps the 5 property bytes but not the 8-byte size of the .lzma
    // header; rebuild that header for liblzma's .lzma decoder, with the size
    // unknown: players trust neither length field, they take what the stream
    // gives up to the declared length. A dictionary larger than the body is
    // never referenced, so cap it: a damaged property field must not make us
    // allocate gigabytes.
    const uchar *props = data + 12;
    const quint32 dictionary = quint32(std::min<qint64>(le32(props + 1), std::max<qint64>(cap, 4096)));
    uchar header[13];
    header[0] = props[0];
    for (int i = 0; i < 4; ++i)
        header[1 + i] = uchar(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i)
        header[5 + i] = 0xff;

    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK)
        return QStringLiteral("Cannot start the LZMA decoder");
    out = QByteArray(firstRoom(cap, size, lengthGiven), Qt::Uninitialized);
    strm.next_out = reinterpret_cast<uint8_t *>(out.data());
    strm.avail_out = size_t(out.size());
    strm.next_in = header;
    strm.avail_in = sizeof header;
    lzma_ret ret = lzma_code(&strm, LZMA_RUN);
    QString error;
    if (ret != LZMA_OK) {
        error = QStringLiteral("Damaged LZMA properties");
    } else {
        // The 4-byte compressed length is not trusted either: players read on
        // to the end of the data, and so do we.
        strm.next_in = data + LzmaHeaderSize;
        strm.avail_in = size_t(size - LzmaHeaderSize);
        for (;;) {
            if (strm.avail_out == 0) {
                const qint64 produced = qint64(strm.total_out);
                // Raw LZMA has no checksum: once the declared body is out,
                // whatever liblzma thinks of the bytes after it concerns data
                // we ignore.
                if (produced >= cap)
                    break;
                grow(out, produced, cap);
                strm.next_out = reinterpret_cast<uint8_t *>(out.data()) + produced;
                strm.avail_out = size_t(out.size() - produced);
            }
            ret = lzma_code(&strm, LZMA_FINISH);
            if (ret == LZMA_OK)
                continue;
            // The stream's end, or the data's: what came out is the body.
            if (ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR)
                break;
            if (ret == LZMA_MEM_ERROR)
                error = QStringLiteral("Out of memory while decompressing the movie");
            else if (ret == LZMA_OPTIONS_ERROR || ret == LZMA_FORMAT_ERROR)
                error = QStringLiteral("Damaged LZMA properties");
            else
                error = QStringLiteral("Damaged LZMA body");
            break;
        }
    }
    out.resize(qsizetype(std::min<qint64>(qint64(strm.total_out), cap)));
    lzma_end(&strm);
    return error;
}

QString SwfReaderPrivate::walk(const uchar *p, qint64 size, bool bodyCut, SwfInfo &info, QVector<SwfTag> *tags)
{
    // Offsets in messages count from the start of the uncompressed movie.
    const qint64 base = HeaderSize + (info.m_bodyLength - size);
    // Where the body was cut off, the walk ends at the first tag it cut.
    const auto cutOff = [&info, bodyCut](const QString &why) {
        if (!bodyCut)
            return why;
        info.m_tagsCut = true;
        return QString();
    };
    qint64 pos = 0;
    bool first = true;
    while (pos < size) {
        const qint64 at = pos;
        if (size - pos < 2)
            return cutOff(QStringLiteral("Tag header at offset %1 is cut off").arg(base + at));
        const quint16 codeAndLength = le16(p + pos);
        pos += 2;
        const quint16 code = codeAndLength >> 6;
        qint64 length = codeAndLength & 0x3f;
        if (length == 0x3f) {
            if (size - pos < 4)
                return cutOff(QStringLiteral("Tag header at offset %1 is cut off").arg(base + at));
            length = le32(p + pos);
            pos += 4;
        }
        if (length > size - pos)
            return cutOff(QStringLiteral("Tag %1 at offset %2 claims %3 bytes but only %4 remain")
                              .arg(code)
                              .arg(base + at)
                              .arg(length)
                              .arg(size - pos));
        if (code == SwfTagCode::End) {
            info.m_hasEndTag = true;
            return {};
        }
        // Players honour FileAttributes only as the first tag.
        if (first && code == SwfTagCode::FileAttributes && length >= 1) {
            info.m_hasFileAttributes = true;
            info.m_actionScript3 = (p[pos] & SwfFileAttribute::ActionScript3) != 0;
        }
        if (code == SwfTagCode::ShowFrame)
            ++info.m_showFrameCount;
        ++info.m_tagCount;
        if (tags)
            tags->append({code, QByteArray(reinterpret_cast<const char *>(p + pos), length)});
        first = false;
        pos += length;
    }
    return {};
}

SwfInfo SwfReader::inspect(const QByteArray &data) const
{
    return inspect(data.constData(), data.size());
}

SwfInfo SwfReader::inspect(const char *data, qint64 size) const
{
    SwfInfo info;
    SwfReaderPrivate::analyse(reinterpret_cast<const uchar *>(data), size, m_maximumBodySize, info,
                              nullptr, nullptr);
    return info;
}

namespace {

/// Reads as much of the file as a movie of its declared length can use.
/// A plain read rather than a memory map: a read error on a damaged CD must
/// come back as an error, not as a bus fault.
bool readMovieFile(const QString &path, qint64 maximumBody, QByteArray &bytes, QString &error)
{
    // A pipe or device in a movie's place is refused, never waited on.
    QFile file;
    if (!velorix::openFileForReading(file, path, nullptr, &error))
        return false;
    bytes = file.read(HeaderSize);
    if (bytes.size() < HeaderSize)
        return true; // the analysis reports the short header
    const qint64 declared = le32(reinterpret_cast<const uchar *>(bytes.constData()) + 4);
    // Without a length, or with one beyond the limit, the whole file is the
    // movie, as far as the limit allows: one byte more tells a body beyond it.
    const bool lengthTrusted =
        declared >= HeaderSize + MinimumBodySize && declared - HeaderSize <= maximumBody;
    const qint64 body = lengthTrusted ? declared - HeaderSize : maximumBody + 1;
    // Compression never needs much more room than the body itself.
    const qint64 wanted = bytes.at(0) == 'F' ? HeaderSize + body : HeaderSize + body + body / 8 + 65536;
    const qint64 toRead = std::min(file.size(), wanted) - HeaderSize;
    if (toRead > 0) {
        bytes.resize(HeaderSize + toRead);
        const qint64 got = file.read(bytes.data() + HeaderSize, toRead);
        if (got < 0) {
            error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        bytes.resize(HeaderSize + got);
    }
    return true;
}

} // namespace

SwfInfo SwfReader::inspectFile(const QString &path) const
{
    QByteArray bytes;
    QString error;
    if (!readMovieFile(path, m_maximumBodySize, bytes, error)) {
        SwfInfo info;
        info.m_errorString = error;
        return info;
    }
    return inspect(bytes);
}

SwfMovie SwfReader::read(const QByteArray &data) const
{
    SwfMovie movie;
    SwfReaderPrivate::analyse(reinterpret_cast<const uchar *>(data.constData()), data.size(),
                              m_maximumBodySize, movie.info, &movie.body, &movie.tags);
    return movie;
}

SwfMovie SwfReader::readFile(const QString &path) const
{
    SwfMovie movie;
    QByteArray bytes;
    QString error;
    if (!readMovieFile(path, m_maximumBodySize, bytes, error)) {
        movie.info.m_errorString = error;
        return movie;
    }
    return read(bytes);
}

int SwfReader::totalFrames(const QString &path)
{
    return SwfReader().inspectFile(path).playableFrames();
}

int SwfReader::totalFrames(const QByteArray &data)
{
    return SwfReader().inspect(data).playableFrames();
}

QVector<QByteArray> SwfMovie::frameActions(int frame) const
{
    QVector<QByteArray> actions;
    int current = 0;
    for (const SwfTag &tag : tags) {
        if (tag.code == SwfTagCode::ShowFrame) {
            if (++current > frame)
                break;
        } else if (tag.code == SwfTagCode::DoAction && current == frame) {
            actions.append(tag.data);
        }
    }
    return actions;
}

} // namespace velorix

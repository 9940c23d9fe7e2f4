/*
 * Tests SwfReader on fixtures from SwfFixtures and on movies assembled with SwfWriter or by hand.
 * The tests cover header parsing and the tag walk across FWS, CWS and ZWS, every truncation and
 * every single-byte flip, inputs refused with a given error text, edge cases that must be
 * accepted, length fields that disagree with the data, and AVM1/AVM2 detection from
 * FileAttributes. Most cases are parameterised tables, each with a PrintTo and a name generator.
 * Several tests write the bytes to a temporary file, so the file paths (inspectFile, readFile,
 * totalFrames) can be checked against the in-memory paths.
 */
#include "SwfFixtures.h"
#include "SwfMovie.h"
#include "SwfReader.h"
#include "SwfWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace velorix;

namespace {

// Returns an empty path when the file cannot be opened or not every byte is written; callers
// assert a non-empty path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

/// A body of our own making: stage rectangle, rate, frame count, then `tags` as given.
QByteArray rawBody(int frames, const QByteArray &tags)
{
    // A 2000 by 2000 twip stage rectangle, encoded by the writer so its bit width is correct.
    QByteArray body = SwfWriter::encodeRect(QRect(0, 0, 2000, 2000));
    // The frame rate is 8.8 fixed point, low byte first: 0 then 24 gives 24.0 frames per second.
    body.append(char(0));
    body.append(char(24));
    // The frame count is a little-endian 16-bit value, e.g. 3 becomes 03 00; only values below
    // 65536 fit.
    body.append(char(frames & 0xff));
    body.append(char(frames >> 8));
    // No End tag is added, so cases can leave it out or cut a tag short.
    body.append(tags);
    return body;
}

// Empty tags, each encoded as a bare short tag header.
const QByteArray ShowFrameTag = SwfWriter::encodeTag(SwfTagCode::ShowFrame, {});
const QByteArray EndTag = SwfWriter::encodeTag(SwfTagCode::End, {});

struct CompressionCase
{
    const char *name;
    SwfCompression compression;
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const CompressionCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each signature name maps to the compression whose movie carries it.
const CompressionCase Compressions[] = {
    {"FWS", SwfCompression::None},
    {"CWS", SwfCompression::Zlib},
    {"ZWS", SwfCompression::Lzma},
};

class SwfReaderCompressions : public ::testing::TestWithParam<CompressionCase>
{
};

TEST_P(SwfReaderCompressions, ReadsHeaderAndWalksTagsFromMemoryAndFile)
{
    const SwfCompression compression = GetParam().compression;
    const QByteArray movie = SwfFixtures::sampleMovie(compression);
    const QByteArray body = SwfFixtures::sampleBody();

    const SwfInfo info = SwfReader().inspect(movie);
    ASSERT_TRUE(info.isValid()) << info.errorString().toStdString();
    EXPECT_EQ(info.compression(), compression);
    // These are the sample fixture's values: version 10, a 640 by 480 pixel stage, 12.5 frames per
    // second and three frames.
    EXPECT_EQ(info.version(), 10);
    // The declared length covers the uncompressed body plus the 8-byte file header, whatever the
    // compression.
    EXPECT_EQ(info.fileLength(), quint32(body.size() + 8));
    EXPECT_EQ(info.frameRect(), QRect(0, 0, 640 * 20, 480 * 20));
    EXPECT_DOUBLE_EQ(info.frameRate(), 12.5);
    EXPECT_EQ(info.frameCount(), 3);
    EXPECT_EQ(info.showFrameCount(), 3);
    // SetBackgroundColor, DoAction, ShowFrame, the 200-byte tag, ShowFrame, ShowFrame.
    EXPECT_EQ(info.tagCount(), 6);
    EXPECT_TRUE(info.hasEndTag());
    EXPECT_FALSE(info.hasFileAttributes());
    EXPECT_FALSE(info.isActionScript3());
    EXPECT_EQ(info.playableFrames(), 3);

    const SwfMovie read = SwfReader().read(movie);
    ASSERT_TRUE(read.info.isValid());
    EXPECT_EQ(read.body, body);
    ASSERT_EQ(read.tags.size(), 6);
    // The 200-byte tag needs a long tag header, since a short header holds lengths up to 62. Its
    // last byte is 199*7 = 1393, which wraps to 113 as a char.
    EXPECT_EQ(read.tags[3].code, 87);
    EXPECT_EQ(read.tags[3].data.size(), 200);
    EXPECT_EQ(read.tags[3].data.at(199), char(199 * 7));

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("movie.swf"), movie);
    ASSERT_FALSE(path.isEmpty());
    const SwfInfo fromFile = SwfReader().inspectFile(path);
    ASSERT_TRUE(fromFile.isValid()) << fromFile.errorString().toStdString();
    EXPECT_EQ(fromFile.frameCount(), 3);
    EXPECT_EQ(fromFile.fileLength(), info.fileLength());
    EXPECT_EQ(SwfReader().readFile(path).body, body);
    // totalFrames is checked both on a path and on the bytes themselves.
    EXPECT_EQ(SwfReader::totalFrames(path), 3);
    EXPECT_EQ(SwfReader::totalFrames(movie), 3);
}

// Every strict prefix of a movie is a file cut short, as a player meets a
// download. Once its first frame has arrived whole it plays what is there:
// the original body as far as it came, never a different one. Before that it
// is refused, and no longer prefix is refused again.
TEST_P(SwfReaderCompressions, EveryPrefixPlaysWhatArrivedOnceItsHeaderIsThere)
{
    const SwfCompression compression = GetParam().compression;
    const QByteArray movie = SwfFixtures::sampleMovie(compression);
    const QByteArray body = SwfFixtures::sampleBody();
    const SwfInfo whole = SwfReader().inspect(movie);
    // Stage rectangle (its field width in the first 5 bits), rate and frame count.
    const qsizetype headerFields = qsizetype((5 + 4 * (quint8(body.at(0)) >> 3) + 7) / 8) + 4;
    qsizetype firstAccepted = -1;
    // Only strict prefixes are tried, from empty up to one byte short.
    for (qsizetype length = 0; length < movie.size(); ++length) {
        const SwfMovie read = SwfReader().read(movie.left(length));
        SCOPED_TRACE(length);
        if (!read.info.isValid()) {
            // Acceptance must be monotonic: once a prefix is accepted, every longer one must be
            // accepted too.
            EXPECT_EQ(firstAccepted, -1) << "refused after a shorter prefix was accepted";
            EXPECT_EQ(read.info.playableFrames(), 0);
            EXPECT_FALSE(read.info.errorString().isEmpty());
            continue;
        }
        if (firstAccepted < 0)
            firstAccepted = length;
        EXPECT_GE(read.body.size(), headerFields);
        EXPECT_GE(read.info.showFrameCount(), 1);
        // The shortest accepted prefix must hold exactly one whole frame; otherwise a prefix with
        // a whole frame was refused.
        if (length == firstAccepted) {
            EXPECT_EQ(read.info.showFrameCount(), 1) << "refused with a whole frame";
        }
        EXPECT_EQ(read.body, body.left(read.body.size()));
        EXPECT_EQ(read.info.bodyLength(), read.body.size());
        // Complete only when the entire body arrived and it ends with an End tag.
        EXPECT_EQ(read.info.isComplete(), read.body == body && read.info.hasEndTag());
        EXPECT_EQ(read.info.frameRect(), whole.frameRect());
        EXPECT_EQ(read.info.frameRate(), whole.frameRate());
        // Every accepted prefix reports the header's three frames, however few have arrived.
        EXPECT_EQ(read.info.playableFrames(), 3);
    }
    // The file header and the body's fixed fields are not enough on their own; at least a frame's
    // tags must follow.
    EXPECT_GT(firstAccepted, 8 + headerFields);
}

// A fuzz-ish sweep: every byte of each movie flipped in several ways. The
// reader must not crash, its cheap and full paths must agree, and whatever
// it accepts must be self-consistent. zlib streams carry a checksum, so a
// flipped byte of CWS data must never pass with a different body (raw LZMA
// has no checksum: a ZWS flip can only be caught by the tag walk).
TEST_P(SwfReaderCompressions, SingleByteCorruptionsNeverCrashAndStayConsistent)
{
    const SwfCompression compression = GetParam().compression;
    const QByteArray movie = SwfFixtures::sampleMovie(compression);
    const QByteArray body = SwfFixtures::sampleBody();
    // Flips the lowest bit, two middle bits, the top bit and all bits of each byte.
    const quint8 masks[] = {0x01, 0x08, 0x40, 0x80, 0xff};
    for (qsizetype at = 0; at < movie.size(); ++at) {
        for (quint8 mask : masks) {
            QByteArray damaged = movie;
            damaged[at] = char(quint8(damaged[at]) ^ mask);
            SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int(mask));
            const SwfInfo info = SwfReader().inspect(damaged);
            const SwfMovie read = SwfReader().read(damaged);
            // inspect and read must reach the same verdict with the same message on every input.
            ASSERT_EQ(info.isValid(), read.info.isValid());
            EXPECT_EQ(info.errorString(), read.info.errorString());
            if (!info.isValid())
                continue;
            EXPECT_EQ(read.body.size(), info.bodyLength());
            // A length too small for any movie stands for "no length".
            if (info.fileLength() >= 13) {
                // The body never exceeds the declared length minus the 8-byte file header.
                EXPECT_LE(read.body.size(), qsizetype(info.fileLength()) - 8);
            }
            EXPECT_EQ(read.tags.size(), info.tagCount());
            // From byte 8 on, a CWS file is the zlib stream. Its Adler-32 checksum means any flip
            // that is still accepted must leave the body unchanged.
            if (compression == SwfCompression::Zlib && at >= 8) {
                EXPECT_EQ(read.body, body);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compressions, SwfReaderCompressions, ::testing::ValuesIn(Compressions),
                         [](const auto &info) { return std::string(info.param.name); });

struct DamageCase
{
    const char *name;
    std::function<QByteArray()> make;
    const char *expectedError;
    // Cases set 100 here to trigger the body size limit with the small sample.
    qint64 maximumBodySize = SwfReader::DefaultMaximumBodySize;
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the bytes by value and overwrites one byte of the copy.
QByteArray patched(QByteArray bytes, int at, char value)
{
    bytes[at] = value;
    return bytes;
}

QByteArray fws()
{
    return SwfFixtures::sampleMovie(SwfCompression::None);
}

QByteArray cws()
{
    return SwfFixtures::sampleMovie(SwfCompression::Zlib);
}

QByteArray zws()
{
    return SwfFixtures::sampleMovie(SwfCompression::Lzma);
}

// Byte 0 starts the signature, bytes 1 and 2 finish it, byte 3 is the version and 4 to 7 hold the
// length. CWS byte 9 is the zlib FLG byte, whose check against CMF fails after one bit flips. The
// last CWS byte belongs to the Adler-32 trailer. ZWS stores a 4-byte compressed length at 8, then
// 5 LZMA property bytes from 12, so 16 bytes cut the properties short and 0xff is beyond any valid
// property byte.
const DamageCase DamageCases[] = {
    {"Empty", [] { return QByteArray(); }, "Too short"},
    {"SevenBytes", [] { return fws().left(7); }, "Too short"},
    {"UnknownSignature", [] { return patched(fws(), 0, 'X'); }, "unknown signature"},
    {"LowerCaseSignature", [] { return patched(fws(), 0, 'f'); }, "unknown signature"},
    {"SignatureTail", [] { return patched(cws(), 2, 'T'); }, "unknown signature"},
    {"NotAMovieAtAll", [] { return QByteArray("GIF89a, not a movie at all"); }, "unknown signature"},
    {"VersionZero", [] { return patched(fws(), 3, 0); }, "version 0"},
    {"CwsBrokenDeflateBlock", [] { return SwfFixtures::brokenDeflateBlock(); }, "Damaged compressed body"},
    {"CwsBadZlibHeader", [] { return patched(cws(), 9, char(cws().at(9) ^ 0x01)); }, "Damaged compressed body"},
    {"CwsBadChecksum", [] { return patched(cws(), int(cws().size() - 1), char(cws().back() ^ 0xff)); },
     "Damaged compressed body"},
    {"BodyOverLimit", [] { return fws(); }, "exceeds the limit", 100},
    {"BodyWithoutLengthOverLimit", [] { return SwfFixtures::withDeclaredLength(fws(), 0); }, "exceeds the limit", 100},
    // A length beyond the limit is no reason to refuse; a body beyond it is.
    {"FwsBodyOverLimitWithLengthBeyondIt",
     [] { return SwfFixtures::withDeclaredLength(fws(), 0xfffffff7u); }, "exceeds the limit", 100},
    {"CwsBodyOverLimitWithLengthBeyondIt",
     [] { return SwfFixtures::withDeclaredLength(cws(), 0xfffffff7u); }, "exceeds the limit", 100},
    {"ZwsBodyOverLimitWithLengthBeyondIt",
     [] { return SwfFixtures::withDeclaredLength(zws(), 0xfffffff7u); }, "exceeds the limit", 100},
    {"NoLengthAndNoHeaderFields",
     [] { return SwfFixtures::withDeclaredLength(fws().left(8 + 3), 0); }, "cut short"},
    {"CwsCutBeforeAnyBody", [] { return cws().left(10); }, "cut short"},
    {"FwsCutBeforeItsFirstFrame", [] { return fws().left(8 + 30); }, "before its first frame"},
    {"CwsEmptyStoredBlock",
     [] { return SwfFixtures::wrap(QByteArray(), SwfCompression::Zlib, 100); }, "cut short"},
    {"ZwsHeaderCut", [] { return zws().left(16); }, "LZMA header incomplete"},
    {"ZwsBadProperties", [] { return patched(zws(), 12, char(0xff)); }, "Damaged LZMA properties"},
    {"TagOverrunsBody",
     [] {
         // A 10-byte tag with a 2-byte short header is 12 bytes; chopping 6 leaves 4 data bytes
         // under a header claiming 10.
         QByteArray tags = SwfWriter::encodeTag(87, QByteArray(10, 'x'));
         tags.chop(6);
         return SwfFixtures::wrap(rawBody(1, tags), SwfCompression::None);
     },
     "claims 10 bytes"},
    {"LongTagHeaderCut",
     [] {
         // 100 bytes need a long header (2 bytes plus a 4-byte length); keeping 4 bytes cuts the
         // length field in half.
         QByteArray tags = SwfWriter::encodeTag(87, QByteArray(100, 'x')).left(4);
         return SwfFixtures::wrap(rawBody(1, tags), SwfCompression::None);
     },
     "cut off"},
    {"StrayByteAfterLastTag",
     [] { return SwfFixtures::wrap(rawBody(1, ShowFrameTag + QByteArray(1, '\x01')), SwfCompression::None); },
     "cut off"},
    {"RectangleBeyondBody",
     [] { return SwfFixtures::wrap(QByteArray("\xf8\0\0\0\0", 5), SwfCompression::None); }, "cut short"},
    {"CompressedTagOverrun",
     [] {
         // The long 300-byte tag loses its last byte, and the body is then compressed, so the
         // overrun is found after decompression.
         QByteArray tags = SwfWriter::encodeTag(87, QByteArray(300, 'x'));
         tags.chop(1);
         return SwfFixtures::wrap(rawBody(1, tags), SwfCompression::Zlib);
     },
     "claims 300 bytes"},
};

class SwfReaderDamage : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(SwfReaderDamage, RefusedWithReasonInMemoryAndOnDisk)
{
    const DamageCase &c = GetParam();
    const QByteArray bytes = c.make();
    SwfReader reader;
    reader.setMaximumBodySize(c.maximumBodySize);

    const SwfInfo info = reader.inspect(bytes);
    // The same error text must come from memory and from disk, and no frames may be reported
    // playable.
    EXPECT_FALSE(info.isValid());
    EXPECT_TRUE(info.errorString().contains(QLatin1String(c.expectedError)))
        << "error was: " << info.errorString().toStdString();
    EXPECT_EQ(info.playableFrames(), 0);

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("damaged.swf"), bytes);
    ASSERT_FALSE(path.isEmpty());
    const SwfInfo fromFile = reader.inspectFile(path);
    EXPECT_FALSE(fromFile.isValid());
    EXPECT_EQ(fromFile.errorString(), info.errorString());
    // totalFrames is static and cannot take the custom limit, so it is checked only with the
    // default limit.
    if (c.maximumBodySize == SwfReader::DefaultMaximumBodySize) {
        EXPECT_EQ(SwfReader::totalFrames(path), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwfReaderDamage, ::testing::ValuesIn(DamageCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct AcceptedCase
{
    const char *name;
    std::function<QByteArray()> make;
    int frameCount;
    bool hasEndTag;
    // Left empty for cases whose body is not compared.
    QByteArray expectedBody; ///< empty: not checked
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const AcceptedCase &c, std::ostream *os)
{
    *os << c.name;
}

// Has one tag and no ShowFrame, so zero frames; the case expects toByteArray to end the movie with
// an End tag.
QByteArray zeroFrameMovie()
{
    SwfWriter writer;
    writer.addTag(87, QByteArray(5, 'z'));
    return writer.toByteArray(SwfCompression::Zlib);
}

// Edges a player accepts, and so do we.
const AcceptedCase AcceptedCases[] = {
    {"ZeroFrames", zeroFrameMovie, 0, true, {}},
    {"TrailingBytesAfterDeclaredLength", [] { return fws() + QByteArray(64, '\xee'); }, 3, true,
     SwfFixtures::sampleBody()},
    {"SurplusZlibOutputIgnored",
     [] {
         const QByteArray body = SwfFixtures::sampleBody();
         // The declared length stops at the real body, so the 100 surplus decompressed bytes must
         // be dropped.
         return SwfFixtures::wrap(body + QByteArray(100, '\xcc'), SwfCompression::Zlib, body.size());
     },
     3, true, SwfFixtures::sampleBody()},
    {"SurplusLzmaOutputIgnored",
     [] {
         const QByteArray body = SwfFixtures::sampleBody();
         return SwfFixtures::wrap(body + QByteArray(100, '\xcc'), SwfCompression::Lzma, body.size());
     },
     3, true, SwfFixtures::sampleBody()},
    {"NoEndTagButBodyFilledExactly",
     [] { return SwfFixtures::wrap(rawBody(2, ShowFrameTag + ShowFrameTag), SwfCompression::None); }, 2, false,
     rawBody(2, ShowFrameTag + ShowFrameTag)},
    {"BytesAfterEndTagIgnored",
     [] { return SwfFixtures::wrap(rawBody(1, ShowFrameTag + EndTag + QByteArray(3, '\xff')), SwfCompression::None); },
     1, true, {}},
};

class SwfReaderAccepted : public ::testing::TestWithParam<AcceptedCase>
{
};

TEST_P(SwfReaderAccepted, ValidWithTheFramesItDeclares)
{
    const AcceptedCase &c = GetParam();
    // make runs again for the file below, so each builder must give the same bytes every time.
    const SwfMovie read = SwfReader().read(c.make());
    ASSERT_TRUE(read.info.isValid()) << read.info.errorString().toStdString();
    EXPECT_EQ(read.info.frameCount(), c.frameCount);
    EXPECT_EQ(read.info.playableFrames(), c.frameCount);
    EXPECT_EQ(read.info.hasEndTag(), c.hasEndTag);
    if (!c.expectedBody.isEmpty()) {
        EXPECT_EQ(read.body, c.expectedBody);
    }

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("edge.swf"), c.make());
    EXPECT_EQ(SwfReader::totalFrames(path), c.frameCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwfReaderAccepted, ::testing::ValuesIn(AcceptedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Movies whose length fields do not tell the truth, which players play all
// the same: from what the data holds, up to the declared length.
struct LengthCase
{
    const char *name;
    std::function<QByteArray()> make;
    // True means the read body equals the sample's whole body; false means only a prefix of it
    // arrived.
    bool wholeBody;  ///< the sample's whole body, or only a part of it
    bool complete;   ///< isComplete()
    qint64 maximumBodySize = SwfReader::DefaultMaximumBodySize;
};

void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.name;
}

// Writes the 4-byte little-endian value into ZWS bytes 8 to 11, the compressed length field. The
// cases below expect the reader to decode the stream correctly whatever this field holds.
QByteArray withCompressedLength(QByteArray movie, quint32 length)
{
    for (int i = 0; i < 4; ++i)
        movie[8 + i] = char(length >> (8 * i));
    return movie;
}

const QByteArray Surplus(64, '\xee');

// A declared length under 13 counts as no length. CwsLongerThanStream declares one byte more than
// the true body plus 8. CwsImpossibleLength raises the limit to 8 GiB so the claim alone stays
// inside it.
const LengthCase LengthCases[] = {
    {"FwsLengthZero", [] { return SwfFixtures::withDeclaredLength(fws(), 0); }, true, false},
    {"FwsLengthTooSmallForAnyMovie", [] { return SwfFixtures::withDeclaredLength(fws(), 12); }, true, false},
    {"CwsLengthZero", [] { return SwfFixtures::withDeclaredLength(cws(), 0); }, true, false},
    {"ZwsLengthZero", [] { return SwfFixtures::withDeclaredLength(zws(), 0); }, true, false},
    {"FwsLongerThanFile", [] { return SwfFixtures::withDeclaredLength(fws(), quint32(fws().size() + 10)); }, true,
     false},
    {"FwsLastByteMissing", [] { return fws().chopped(1); }, false, false},
    {"FwsCutInsideALongTag", [] { return fws().left(fws().size() - 120); }, false, false},
    {"CwsLongerThanStream",
     [] { return SwfFixtures::withDeclaredLength(cws(), quint32(SwfFixtures::sampleBody().size() + 9)); }, true,
     false},
    {"CwsCutInHalf", [] { return cws().left(cws().size() / 2); }, false, false},
    // 4 GiB declared over a few hundred bytes: played without taking 4 GiB.
    {"CwsImpossibleLength", [] { return SwfFixtures::withDeclaredLength(cws(), 0xffffffffu); }, true, false,
     qint64(8) * 1024 * 1024 * 1024},
    // 4,294,967,287 bytes declared, as a movie players play does: read as far
    // as the data goes within the default limit, never refused for the claim.
    {"FwsDeclaresFourGigabytes", [] { return SwfFixtures::withDeclaredLength(fws(), 4294967287u); }, true, false},
    {"CwsDeclaresFourGigabytes", [] { return SwfFixtures::withDeclaredLength(cws(), 4294967287u); }, true, false},
    {"ZwsDeclaresFourGigabytes", [] { return SwfFixtures::withDeclaredLength(zws(), 4294967287u); }, true, false},
    {"FwsDeclaresFourGigabytesAndIsCut",
     [] { return SwfFixtures::withDeclaredLength(fws().left(fws().size() - 120), 4294967287u); }, false, false},
    {"ZwsLongerThanStream",
     [] { return SwfFixtures::withDeclaredLength(zws(), quint32(SwfFixtures::sampleBody().size() + 500)); }, true,
     false},
    {"ZwsShorterThanStream",
     [] {
         const QByteArray body = SwfFixtures::sampleBody();
         return SwfFixtures::wrap(body + Surplus, SwfCompression::Lzma, body.size());
     },
     true, true},
    {"ZwsCompressedLengthZero", [] { return withCompressedLength(zws(), 0); }, true, true},
    {"ZwsCompressedLengthHuge", [] { return withCompressedLength(zws(), 0xfffffff0u); }, true, true},
    {"ZwsCutShort", [] { return zws().left(90); }, false, false},
};

class SwfReaderLengths : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(SwfReaderLengths, PlaysWhatTheDataHoldsWithTheHeadersValues)
{
    const LengthCase &c = GetParam();
    const QByteArray bytes = c.make();
    const SwfInfo sample = SwfReader().inspect(fws());
    const QByteArray body = SwfFixtures::sampleBody();
    SwfReader reader;
    reader.setMaximumBodySize(c.maximumBodySize);

    const SwfMovie read = reader.read(bytes);
    ASSERT_TRUE(read.info.isValid()) << read.info.errorString().toStdString();
    EXPECT_EQ(read.info.version(), sample.version());
    // fileLength must be the raw header field, read little-endian from bytes 4 to 7; the top byte
    // is widened to quint32 so shifting it by 24 cannot overflow an int.
    EXPECT_EQ(read.info.fileLength(), quint32(quint8(bytes.at(4)) | quint8(bytes.at(5)) << 8
                                              | quint8(bytes.at(6)) << 16 | quint32(quint8(bytes.at(7))) << 24));
    EXPECT_EQ(read.info.frameRect(), sample.frameRect());
    EXPECT_EQ(read.info.frameRate(), sample.frameRate());
    // The frame count comes from the body header, so it stays 3 even when the body is cut.
    EXPECT_EQ(read.info.frameCount(), 3);
    EXPECT_EQ(read.info.isComplete(), c.complete);
    EXPECT_EQ(read.info.bodyLength(), read.body.size());
    if (c.wholeBody) {
        EXPECT_EQ(read.body, body);
        EXPECT_EQ(read.info.tagCount(), sample.tagCount());
    } else {
        EXPECT_LT(read.body.size(), body.size());
        EXPECT_EQ(read.body, body.left(read.body.size()));
        EXPECT_LE(read.info.tagCount(), sample.tagCount());
        // A cut body never reaches the End tag, so none may be reported.
        EXPECT_FALSE(read.info.hasEndTag());
    }

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("length.swf"), bytes);
    const SwfInfo fromFile = reader.inspectFile(path);
    ASSERT_TRUE(fromFile.isValid()) << fromFile.errorString().toStdString();
    EXPECT_EQ(fromFile.bodyLength(), read.info.bodyLength());
    EXPECT_EQ(fromFile.tagCount(), read.info.tagCount());
    // totalFrames uses the default limit, so it is skipped for the case that raises it.
    if (c.maximumBodySize == SwfReader::DefaultMaximumBodySize) {
        EXPECT_EQ(SwfReader::totalFrames(path), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwfReaderLengths, ::testing::ValuesIn(LengthCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ScriptVersionCase
{
    const char *name;
    std::function<QByteArray()> make;
    bool hasFileAttributes;
    bool actionScript3;
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const ScriptVersionCase &c, std::ostream *os)
{
    *os << c.name;
}

// flags of -1 means no FileAttributes tag. Otherwise first picks between the writer's own
// FileAttributes and a raw one placed after SetBackgroundColor.
QByteArray withAttributes(qint64 flags, bool first, SwfCompression compression = SwfCompression::None)
{
    SwfWriter writer(10);
    if (flags >= 0 && first)
        writer.setFileAttributes(quint32(flags));
    writer.setBackgroundColor(0xffffff);
    if (flags >= 0 && !first)
        writer.addTag(SwfTagCode::FileAttributes, QByteArray(1, char(flags)) + QByteArray(3, '\0'));
    writer.showFrame();
    return writer.toByteArray(compression);
}

const ScriptVersionCase ScriptVersionCases[] = {
    {"NoFileAttributesIsAvm1", [] { return withAttributes(-1, true); }, false, false},
    {"UseNetworkOnlyIsAvm1", [] { return withAttributes(SwfFileAttribute::UseNetwork, true); }, true, false},
    {"ActionScript3IsAvm2",
     [] { return withAttributes(SwfFileAttribute::ActionScript3 | SwfFileAttribute::UseNetwork, true); }, true,
     true},
    {"ActionScript3InCompressedMovie",
     [] { return withAttributes(SwfFileAttribute::ActionScript3, true, SwfCompression::Zlib); }, true, true},
    // Players read FileAttributes only as the first tag.
    {"ActionScript3NotFirstTagIsIgnored", [] { return withAttributes(SwfFileAttribute::ActionScript3, false); },
     false, false},
};

class SwfReaderScriptVersion : public ::testing::TestWithParam<ScriptVersionCase>
{
};

TEST_P(SwfReaderScriptVersion, TellsAvm1FromAvm2)
{
    const ScriptVersionCase &c = GetParam();
    const SwfInfo info = SwfReader().inspect(c.make());
    ASSERT_TRUE(info.isValid()) << info.errorString().toStdString();
    EXPECT_EQ(info.hasFileAttributes(), c.hasFileAttributes);
    EXPECT_EQ(info.isActionScript3(), c.actionScript3);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwfReaderScriptVersion, ::testing::ValuesIn(ScriptVersionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SwfReaderFiles, MissingFileOrFolderIsAnInvalidMovieWithReason)
{
    QTemporaryDir dir;
    // The path is inside a fresh temporary folder, so nothing exists there.
    const SwfInfo missing = SwfReader().inspectFile(dir.filePath(QStringLiteral("absent.swf")));
    EXPECT_FALSE(missing.isValid());
    EXPECT_TRUE(missing.errorString().contains(QLatin1String("Cannot open")));
    EXPECT_EQ(SwfReader::totalFrames(dir.filePath(QStringLiteral("absent.swf"))), 0);

    // A folder must be refused as well, but its error text is not checked.
    const SwfInfo folder = SwfReader().inspectFile(dir.path());
    EXPECT_FALSE(folder.isValid());
    EXPECT_EQ(SwfReader::totalFrames(dir.path()), 0);
}

} // namespace

// libjpeg's front end on damaged data: the header test of the content
// decoder and the picture decoder both end with libjpeg's reason, never
// with the process.

#include <JpegDecoder.h>
#include <JpegFixtures.h>
#include <JpegInput.h>
#include <uDecryptor.h>

#include <QBuffer>

#include <gtest/gtest.h>

using namespace velorix;

namespace {

struct HeaderOutcome
{
    bool parses = false;
    QString error;
};

HeaderOutcome parseHeader(const QByteArray &data)
{
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    HeaderOutcome outcome;
    outcome.parses = jpeg::headerParses(device, &outcome.error);
    return outcome;
}

QByteArray picture()
{
    return test::jpegPicture(64, 48, 3);
}

} // namespace

TEST(JpegInput, DamagedDataGivesLibjpegsReason)
{
    const QByteArray whole = picture();
    const int frame = test::frameHeaderOffset(whole);
    ASSERT_GT(frame, 0);
    struct Case
    {
        const char *what;
        QByteArray data;
        const char *header;   // the header test's reason; nullptr: it parses
        const char *decoding; // the decoder's reason
        bool rowsShown;       // the decoder still shows the rows it read
    };
    const Case cases[] = {
        {"garbage", QByteArray("not a picture at all"), "Not a JPEG file: starts with 0x6e 0x6f",
         "Not a JPEG file: starts with 0x6e 0x6f", false},
        {"nothing", QByteArray(), "Not a JPEG file: starts with 0xff 0xd9", "Empty input file", false},
        {"the start marker alone", whole.left(2), "JPEG datastream contains no image",
         "JPEG datastream contains no image", false},
        {"cut inside the frame header", whole.left(frame + 4), "Bogus marker length", "Bogus marker length",
         false},
        {"garbage after the start marker", whole.left(2) + QByteArray(200, '\x17'),
         "JPEG datastream contains no image", "JPEG datastream contains no image", false},
        {"cut in the picture data", whole.left(whole.size() / 2), nullptr, "Premature end of JPEG file", true},
        {"garbage in the picture data", whole.left(whole.size() / 2) + QByteArray(400, '\xff'), nullptr,
         "Premature end of JPEG file", true},
    };
    for (const Case &c : cases) {
        const HeaderOutcome header = parseHeader(c.data);
        EXPECT_EQ(header.parses, c.header == nullptr) << c.what;
        if (c.header)
            EXPECT_EQ(header.error.toStdString(), c.header) << c.what;
        // The content decoder's test of a stored picture is the same parse.
        EXPECT_EQ(TDecryptor::IsJpg(c.data), c.header == nullptr || c.data.isEmpty()) << c.what;

        const JpegDecoder::Result decoded = JpegDecoder::decode(c.data, 1, JpegDecoder::Quality::Fast);
        EXPECT_EQ(decoded.error.toStdString(), c.decoding) << c.what;
        EXPECT_EQ(!decoded.image.isNull(), c.rowsShown) << c.what;
        EXPECT_EQ(decoded.damaged, c.rowsShown) << c.what;
    }
}

// Every cut of a picture, progressive or not, ends in an answer: a header
// that fails names why, a picture decoded in part says it is damaged and why.
TEST(JpegInput, EveryCutEndsInAnAnswer)
{
    test::JpegOptions progressive;
    progressive.progressive = true;
    for (const QByteArray &whole : {picture(), test::jpegWith(progressive)}) {
        for (qsizetype length = 0; length < whole.size(); ++length) {
            const QByteArray cut = whole.left(length);
            const HeaderOutcome header = parseHeader(cut);
            EXPECT_EQ(header.parses, header.error.isEmpty()) << length;
            QString why;
            const bool hasHeader = JpegDecoder::readHeader(cut, &why).has_value();
            EXPECT_EQ(hasHeader, header.parses) << length;
            EXPECT_EQ(why.isEmpty(), hasHeader) << length;
            const JpegDecoder::Result decoded = JpegDecoder::decode(cut, 2, JpegDecoder::Quality::Accurate);
            EXPECT_TRUE(decoded.image.isNull() || decoded.damaged) << length;
            EXPECT_FALSE(decoded.error.isEmpty()) << length;
        }
        EXPECT_TRUE(parseHeader(whole).parses);
        const JpegDecoder::Result decoded = JpegDecoder::decode(whole, 2, JpegDecoder::Quality::Accurate);
        EXPECT_FALSE(decoded.damaged);
        EXPECT_TRUE(decoded.error.isEmpty()) << qPrintable(decoded.error);
    }
}

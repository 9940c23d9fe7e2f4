/*
 * Checks the SWF writer and the AVM1 action builder and decoder against byte vectors worked out
 * from the file format, and against each other. Writer cases either compare exact bytes or write a
 * movie in each compression and read it back with SwfReader, comparing header fields and the body.
 * Builder cases compare the emitted action bytes and then hand them to Avm1Decoder, which must
 * accept them. Decoder cases feed malformed hex and expect a refusal whose error text contains a
 * given phrase.
 */
#include "Avm1Builder.h"
#include "Avm1Decoder.h"
#include "Avm1Op.h"
#include "SwfMovie.h"
#include "SwfReader.h"
#include "SwfWriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velorix;

namespace {

// Turns hex digit pairs into raw bytes, so expected vectors can be written as adjacent hex
// literals, one per field.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Byte vectors worked out by hand from the file format, so writer and
// reader cannot agree on a shared mistake.
TEST(SwfWriter, MinimalMovieHasTheExactBytesOfTheFormat)
{
    // Version 8 becomes the fourth header byte, and a 1 x 1 pixel frame is 20 x 20 twips, which is
    // why the RECT fields hold 20.
    SwfWriter writer(8);
    writer.setFrameSize(1, 1);
    writer.showFrame();
    // FWS, version 8, length 20; RECT of 6-bit fields 0,20,0,20; 24.0 fps;
    // 1 frame; ShowFrame; End.
    EXPECT_EQ(writer.toByteArray(), hex("46575308" "14000000" "300a00a0" "0018" "0100" "4000" "0000"));
    // The stage of every classic 550 x 400 movie.
    EXPECT_EQ(SwfWriter::encodeRect(QRect(0, 0, 11000, 8000)), hex("7800055f00000fa000"));
}

TEST(SwfWriter, TagHeadersSwitchToTheLongFormAt63Bytes)
{
    // The short form packs code and length into one little-endian 16-bit word: 87 << 6 = 5568,
    // plus 62 gives 5630 = 0x15FE, written fe15.
    EXPECT_EQ(SwfWriter::encodeTag(87, QByteArray(62, 'a')).left(2), hex("fe15"));
    // A length of 63 fills all six length bits (0x3F), which selects the long form: the word
    // becomes 0x15FF, followed by the length 63 as 32 bits little-endian, so the header is 6
    // bytes.
    EXPECT_EQ(SwfWriter::encodeTag(87, QByteArray(63, 'a')).left(6), hex("ff153f000000"));
    EXPECT_EQ(SwfWriter::encodeTag(87, QByteArray(63, 'a')).size(), 6 + 63);
}

// One writer setup plus what the reader must report afterwards; frames is expected both as the
// header's frame count and as the number of ShowFrame tags.
struct RoundTripCase
{
    const char *name;
    std::function<void(SwfWriter &)> setUp;
    QRect rect;
    double rate;
    int frames;
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

// The rate is stored as 8.8 fixed point and the fraction below 1/256 is dropped: 29.97 * 256 =
// 7672.32 truncates to 7672, which reads back as 29.96875. Cases that do no setup expect the
// writer defaults of 11000 x 8000 twips at 24 fps.
const RoundTripCase RoundTripCases[] = {
    {"Defaults", [](SwfWriter &) {}, QRect(0, 0, 11000, 8000), 24.0, 0},
    {"NegativeOrigin", [](SwfWriter &w) { w.setFrameRect(QRect(-400, -20, 1000, 500)); }, QRect(-400, -20, 1000, 500),
     24.0, 0},
    {"FrameRateKeepsEighthBitsOnly", [](SwfWriter &w) { w.setFrameRate(29.97); }, QRect(0, 0, 11000, 8000),
     7672 / 256.0, 0},
    {"ManyFramesAndLongTags",
     [](SwfWriter &w) {
         for (int i = 0; i < 300; ++i) {
             // Lengths cycle from 0 to 99, so tags on both sides of the 63-byte switch to the long
             // header appear, and each of the 300 frames ends with its own ShowFrame.
             w.addTag(87, QByteArray(i % 100, char(i)));
             w.showFrame();
         }
     },
     QRect(0, 0, 11000, 8000), 24.0, 300},
};

class SwfWriterRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// The writer is serialised once per compression without being rebuilt, so every toByteArray call
// must leave its state as it was.
TEST_P(SwfWriterRoundTrip, ReaderSeesWhatWasWrittenInEveryCompression)
{
    const RoundTripCase &c = GetParam();
    SwfWriter writer;
    c.setUp(writer);
    for (SwfCompression compression : {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma}) {
        const QByteArray bytes = writer.toByteArray(compression);
        const SwfMovie movie = SwfReader().read(bytes);
        ASSERT_TRUE(movie.info.isValid()) << movie.info.errorString().toStdString();
        EXPECT_EQ(movie.info.compression(), compression);
        EXPECT_EQ(movie.info.frameRect(), c.rect);
        EXPECT_DOUBLE_EQ(movie.info.frameRate(), c.rate);
        EXPECT_EQ(movie.info.frameCount(), c.frames);
        EXPECT_EQ(movie.info.showFrameCount(), c.frames);
        // Whatever the compression, the reader's decompressed body must equal the writer's
        // uncompressed body byte for byte.
        EXPECT_EQ(movie.body, writer.body());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwfWriterRoundTrip, ::testing::ValuesIn(RoundTripCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SwfWriter, FileAttributesComeFirstAndBackgroundSecond)
{
    SwfWriter writer(9);
    // Tag 87 and the background colour are added before the file attributes, yet the reader finds
    // FileAttributes first and SetBackgroundColor second, so the writer places these two tags
    // itself regardless of call order.
    writer.addTag(87, "x");
    writer.setBackgroundColor(0x123456);
    writer.setFileAttributes(SwfFileAttribute::ActionScript3);
    writer.showFrame();
    const SwfMovie movie = SwfReader().read(writer.toByteArray());
    ASSERT_TRUE(movie.info.isValid());
    ASSERT_EQ(movie.tags.size(), 4);
    EXPECT_EQ(movie.tags[0].code, SwfTagCode::FileAttributes);
    EXPECT_EQ(movie.tags[0].data, hex("08000000"));
    EXPECT_EQ(movie.tags[1].code, SwfTagCode::SetBackgroundColor);
    EXPECT_EQ(movie.tags[1].data, hex("123456"));
    EXPECT_EQ(movie.tags[2].code, 87);
    EXPECT_TRUE(movie.info.isActionScript3());
}

struct ActionBytesCase
{
    const char *name;
    std::function<void(Avm1Builder &)> build;
    const char *bytes; ///< hex, the closing End action included
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const ActionBytesCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each Push starts with a three-byte header whose last two bytes are the little-endian payload
// length: "a" costs a type byte, the letter and a NUL, so 3; the Cyrillic letter is two UTF-8
// bytes, so 4. Constant 300 needs the two-byte constant form because it exceeds 255, while 2 fits
// the one-byte form. A string with an inner NUL is written only up to it.
const ActionBytesCase ActionBytesCases[] = {
    {"PushString", [](Avm1Builder &b) { b.pushString(QStringLiteral("a")); }, "960300" "006100" "00"},
    {"PushCyrillicAsUtf8", [](Avm1Builder &b) { b.pushString(QStringLiteral("Я")); }, "960400" "00d0af00" "00"},
    // 1.0 = 0x3FF0000000000000: high word first, each word little-endian.
    {"PushDouble", [](Avm1Builder &b) { b.push(Avm1Value::number(1.0)); }, "960900" "060000f03f00000000" "00"},
    {"PushInteger", [](Avm1Builder &b) { b.push(Avm1Value::integer(-2)); }, "960500" "07feffffff" "00"},
    {"PushFloat", [](Avm1Builder &b) { b.push(Avm1Value::singleFloat(1.0f)); }, "960500" "010000803f" "00"},
    {"PushSeveral",
     [](Avm1Builder &b) { b.push({Avm1Value::boolean(true), Avm1Value::null(), Avm1Value::undefined(), Avm1Value::reg(1)}); },
     "960600" "0501" "02" "03" "0401" "00"},
    {"PushConstants", [](Avm1Builder &b) { b.push({Avm1Value::constant(2), Avm1Value::constant(300)}); },
     "960500" "0802" "092c01" "00"},
    {"StringCutAtNul", [](Avm1Builder &b) { b.pushString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")); },
     "960300" "006100" "00"},
    {"FsCommandByGetUrl", [](Avm1Builder &b) { b.getUrl(QStringLiteral("FSCommand:x"), QStringLiteral("y")); },
     "830e00" "4653436f6d6d616e643a7800" "7900" "00"},
    {"GetUrl2", [](Avm1Builder &b) { b.getUrl2(0); }, "9a010000" "00"},
    {"GotoFrame", [](Avm1Builder &b) { b.gotoFrame(3); }, "8102000300" "00"},
    {"PlainActions", [](Avm1Builder &b) { b.op(Avm1Op::GetVariable); b.op(Avm1Op::CallMethod); b.op(Avm1Op::Stop); },
     "1c5207" "00"},
    {"ForwardBranch",
     [](Avm1Builder &b) {
         // Branch offsets count from the end of the branch action: the If fills bytes 0 to 4 and
         // Pop is byte 5, so the label lands at 6 and the offset is 6 - 5 = 1.
         const Avm1Builder::Label skip = b.newLabel();
         b.branchIfTrue(skip);
         b.op(Avm1Op::Pop);
         b.bind(skip);
         b.op(Avm1Op::Stop);
     },
     "9d02000100" "17" "07" "00"},
    {"BackwardJump",
     [](Avm1Builder &b) {
         // Binding before use gives a backward jump: Play is byte 0 and the Jump ends at byte 6,
         // so the offset is 0 - 6 = -6, stored as faff.
         const Avm1Builder::Label top = b.newLabel();
         b.bind(top);
         b.op(Avm1Op::Play);
         b.jump(top);
     },
     "06" "990200faff" "00"},
    {"DefineFunction",
     [](Avm1Builder &b) {
         // A separate builder supplies the body; defineFunction writes the name, the parameter
         // count and names, then the body size, here 1 for the single Return byte, followed by the
         // body itself.
         Avm1Builder body;
         body.op(Avm1Op::Return);
         b.defineFunction(QStringLiteral("f"), {QStringLiteral("p")}, body);
     },
     "9b0800" "6600" "0100" "7000" "0100" "3e" "00"},
};

class Avm1BuilderBytes : public ::testing::TestWithParam<ActionBytesCase>
{
};

TEST_P(Avm1BuilderBytes, EncodesAsTheFormatSays)
{
    Avm1Builder builder;
    GetParam().build(builder);
    EXPECT_TRUE(builder.errorString().isEmpty()) << builder.errorString().toStdString();
    EXPECT_EQ(builder.code().toHex(), hex(GetParam().bytes).toHex());
    // The decoder reads back the same structure without complaint.
    const Avm1Program program = Avm1Decoder::decode(builder.code());
    EXPECT_TRUE(program.isValid()) << program.errorString.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Avm1BuilderBytes, ::testing::ValuesIn(ActionBytesCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Avm1Builder, UnboundLabelGivesNoCodeAndAReason)
{
    Avm1Builder builder;
    // A label that is never bound makes code() return nothing at all instead of a partial program.
    builder.jump(builder.newLabel());
    EXPECT_TRUE(builder.code().isEmpty());
    EXPECT_TRUE(builder.errorString().contains(QLatin1String("unbound")));

    // A broken function body spoils the code around it too.
    Avm1Builder outer;
    outer.defineFunction(QStringLiteral("f"), {}, builder);
    EXPECT_TRUE(outer.code().isEmpty());
    EXPECT_FALSE(outer.errorString().isEmpty());
}

TEST(Avm1Builder, BranchBeyondSixteenBitsIsRefused)
{
    Avm1Builder builder;
    const Avm1Builder::Label far = builder.newLabel();
    builder.jump(far);
    // Forty thousand one-byte Pops put the label beyond the 32767 bytes a signed 16-bit offset can
    // reach forward.
    for (int i = 0; i < 40000; ++i)
        builder.op(Avm1Op::Pop);
    builder.bind(far);
    EXPECT_TRUE(builder.code().isEmpty());
    EXPECT_TRUE(builder.errorString().contains(QLatin1String("too far")));
}

TEST(Avm1Decoder, ListsDecodedActionsWithBranchTargets)
{
    Avm1Builder builder;
    const Avm1Builder::Label done = builder.newLabel();
    builder.push({Avm1Value::string(QStringLiteral("x")), Avm1Value::integer(3)});
    builder.branchIfTrue(done);
    builder.getUrl(QStringLiteral("FSCommand:go"), QStringLiteral("now"));
    builder.bind(done);
    builder.op(Avm1Op::Stop);
    const Avm1Program program = Avm1Decoder::decode(builder.code());
    ASSERT_TRUE(program.isValid()) << program.errorString.toStdString();
    // Listing addresses are byte offsets: Push takes 3 + 3 for "x" + 5 for the integer = 11 bytes,
    // If adds 5, and GetURL takes 3 + 13 + 4 = 20, so Stop starts at 36.
    const QStringList expected = {
        QStringLiteral("Push \"x\", 3"),
        QStringLiteral("If @36"),
        QStringLiteral("GetURL \"FSCommand:go\" \"now\""),
        QStringLiteral("Stop"),
    };
    EXPECT_EQ(program.listing(), expected);
    EXPECT_EQ(program.indexAt(36), 3);
}

struct MalformedCase
{
    const char *name;
    const char *bytes;
    const char *expectedError;
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const MalformedCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case checks both the refusal and its stated reason, since the error must contain the given
// phrase.
const MalformedCase MalformedCases[] = {
    {"Empty", "", "do not end with End"},
    {"NoEnd", "0607", "do not end with End"},
    {"LengthCutOff", "96", "cut off"},
    {"PayloadBeyondBlock", "96050000", "claims 5 bytes"},
    {"StringWithoutNul", "960200006100", "terminating NUL"},
    {"UnknownPushType", "9601000a00", "unknown push type 10"},
    {"DoubleCutOff", "96050006000000f000", "double cut off"},
    {"BranchIntoAnAction", "990200fdff00", "not an action"},
    {"BranchPastTheEnd", "9902000a0000", "not an action"},
    {"FunctionBodyEndsInsideAnAction", "9b0500" "00" "0000" "0200" "8102000000" "00", "inside an action"},
};

class Avm1DecoderMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(Avm1DecoderMalformed, RefusedWithReason)
{
    const Avm1Program program = Avm1Decoder::decode(hex(GetParam().bytes));
    EXPECT_FALSE(program.isValid());
    EXPECT_TRUE(program.errorString.contains(QLatin1String(GetParam().expectedError)))
        << "error was: " << program.errorString.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Avm1DecoderMalformed, ::testing::ValuesIn(MalformedCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

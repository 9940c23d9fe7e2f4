// The built demo course shell must be a complete AVM2 movie the host can play
// full-window, and must carry the names of its bridge to the host.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// SWF tag codes as they appear in the upper ten bits of a tag header.
constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagSetBackgroundColor = 9;
constexpr int kTagFileAttributes = 69;
constexpr int kTagDoAbc2 = 72;
constexpr int kTagDoAbc = 82;
// The ActionScript 3 flag in the first byte of the FileAttributes payload.
constexpr uint8_t kActionScript3 = 0x08;

// One tag's code and its payload, without the header.
struct Tag {
    int code;
    std::vector<uint8_t> data;
};

// The parts of a movie these tests look at. error is empty when it was read.
struct Movie {
    std::string error;
    std::string signature;
    int version = 0;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0; // twips
    int frameRate = 0;                               // 8.8 fixed point
    int frameCount = 0;
    std::vector<Tag> tags;
    bool endsWithEndTag = false;
};

// Reads bits most-significant first from a vector it only refers to, so the vector must outlive
// the reader. bits() does no bounds checks, so callers call has() first.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t> &bytes) : m_bytes(bytes) {}
    bool has(size_t bits) const { return m_bit + bits <= m_bytes.size() * 8; }
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++m_bit)
            v = (v << 1) | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1);
        return v;
    }
    int32_t signedBits(int n)
    {
        const uint32_t v = bits(n);
        // Sign-extends an n-bit value: if its top bit is set, all bits above n are set. For
        // example, n = 5 and 0b11110 (30) give −2.
        return n > 0 && (v >> (n - 1)) ? int32_t(v | (~0u << n)) : int32_t(v);
    }
    // Rounds up to the next whole byte, since the frame rect is padded to a byte boundary.
    size_t bytePos() const { return (m_bit + 7) / 8; }

private:
    const std::vector<uint8_t> &m_bytes;
    size_t m_bit = 0;
};

// Little-endian value of size bytes starting at at. For example, 0x00 0x18 gives 0x1800, which is
// 6144, or 24 in 8.8 fixed point.
uint32_t le(const std::vector<uint8_t> &b, size_t at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

// Stops at the first problem and sets error. The fields read so far stay filled.
Movie readMovie(const std::string &path)
{
    Movie m;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8) {
        m.error = "not a movie: " + path;
        return m;
    }
    m.signature.assign(file.begin(), file.begin() + 3);
    m.version = file[3];
    // Bytes 4 to 7 give the length of the whole uncompressed movie, including its 8-byte header.
    const uint32_t length = le(file, 4, 4);
    // The 64 MiB cap bounds the buffer allocated for a compressed body.
    if (length < 8 || length > 64u << 20) {
        m.error = "implausible length " + std::to_string(length);
        return m;
    }
    std::vector<uint8_t> body;
    if (m.signature == "FWS") {
        body.assign(file.begin() + 8, file.end());
    } else if (m.signature == "CWS") {
        // Sized to the stated length, so uncompress fails if the data would inflate to more. A
        // shorter result is caught by the length check below.
        body.resize(length - 8);
        uLongf size = body.size();
        if (uncompress(body.data(), &size, file.data() + 8, file.size() - 8) != Z_OK) {
            m.error = "zlib body does not inflate to the stated length";
            return m;
        }
        body.resize(size);
    } else {
        m.error = "unexpected signature " + m.signature;
        return m;
    }
    if (body.size() + 8 != length) {
        m.error = "body is " + std::to_string(body.size()) + " bytes, header says " + std::to_string(length - 8);
        return m;
    }

    BitReader r(body);
    if (!r.has(5)) {
        m.error = "no frame rect";
        return m;
    }
    // A RECT is a 5-bit field width followed by four signed fields of that width.
    const int n = int(r.bits(5));
    if (!r.has(4 * n)) {
        m.error = "truncated frame rect";
        return m;
    }
    m.xMin = r.signedBits(n);
    m.xMax = r.signedBits(n);
    m.yMin = r.signedBits(n);
    m.yMax = r.signedBits(n);
    size_t at = r.bytePos();
    if (at + 4 > body.size()) {
        m.error = "no frame rate and count";
        return m;
    }
    m.frameRate = int(le(body, at, 2));
    m.frameCount = int(le(body, at + 2, 2));
    at += 4;

    while (at + 2 <= body.size()) {
        // The low 6 bits hold the length and the upper 10 bits the tag code. A length of 0x3F
        // means a 32-bit length follows.
        const uint32_t head = le(body, at, 2);
        at += 2;
        uint32_t size = head & 0x3F;
        if (size == 0x3F) {
            if (at + 4 > body.size()) {
                m.error = "truncated long tag header";
                return m;
            }
            size = le(body, at, 4);
            at += 4;
        }
        // Written as a subtraction so that a huge size cannot overflow at + size.
        if (size > body.size() - at) {
            m.error = "tag " + std::to_string(head >> 6) + " runs past the end";
            return m;
        }
        m.tags.push_back({int(head >> 6), std::vector<uint8_t>(body.begin() + at, body.begin() + at + size)});
        at += size;
        // Reading stops at the End tag, which must be the last byte. If the stream runs out
        // without one, endsWithEndTag stays false while error stays empty.
        if (head >> 6 == kTagEnd) {
            m.endsWithEndTag = at == body.size();
            break;
        }
    }
    return m;
}

bool contains(const std::vector<uint8_t> &haystack, const std::string &needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class DemoShellMovie : public ::testing::Test {
protected:
    // Read once for the suite and shared by both fixture tests.
    static void SetUpTestSuite() { s_movie = readMovie(VELORIX_DEMO_SHELL_SWF); }
    static Movie s_movie;
};
Movie DemoShellMovie::s_movie;

TEST_F(DemoShellMovie, IsAnAvm2MovieOfTheShellWindowsSize)
{
    const Movie &m = s_movie;
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(m.version, 10);
    // 800 × 595 pixels, in twips.
    EXPECT_EQ(m.xMin, 0);
    EXPECT_EQ(m.yMin, 0);
    EXPECT_EQ(m.xMax, 800 * 20);
    EXPECT_EQ(m.yMax, 595 * 20);
    EXPECT_EQ(m.frameRate, 24 << 8);
    EXPECT_GE(m.frameCount, 1);
    EXPECT_TRUE(m.endsWithEndTag) << "tag stream does not end exactly with the End tag";

    // A player decides AVM1 or AVM2 from the first tag alone.
    ASSERT_FALSE(m.tags.empty());
    ASSERT_EQ(m.tags.front().code, kTagFileAttributes);
    ASSERT_FALSE(m.tags.front().data.empty());
    // A player chooses AVM2 only when this flag is set on the first tag.
    EXPECT_TRUE(m.tags.front().data[0] & kActionScript3);

    const auto count = [&](int code) {
        return std::count_if(m.tags.begin(), m.tags.end(), [code](const Tag &t) { return t.code == code; });
    };
    EXPECT_GE(count(kTagDoAbc) + count(kTagDoAbc2), 1) << "no ActionScript 3 code";
    // Each ShowFrame ends one frame, so their count must equal the header's frame count.
    EXPECT_EQ(count(kTagShowFrame), m.frameCount);

    const auto background = std::find_if(m.tags.begin(), m.tags.end(),
                                         [](const Tag &t) { return t.code == kTagSetBackgroundColor; });
    ASSERT_NE(background, m.tags.end());
    // White, as three RGB bytes.
    EXPECT_EQ(background->data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST_F(DemoShellMovie, CodeCarriesTheCallbackAndTheCommandsItSends)
{
    ASSERT_EQ(s_movie.error, "");
    std::vector<uint8_t> code;
    // Joins all ABC payloads and searches them as raw bytes for the bridge's names.
    for (const Tag &t : s_movie.tags)
        if (t.code == kTagDoAbc || t.code == kTagDoAbc2)
            code.insert(code.end(), t.data.begin(), t.data.end());
    for (const char *name : {"SetVariable", "flash.system", "fscommand", "askLogin", "validateUser", "addUser",
                             "getUsersData", "clearUserData", "getUserResults", "addTestResult", "deleteUser",
                             "setPassword", "open_file", "save_file", "save_test_to_html", "print_test_result",
                             "getUsersFiles", "app_exit"})
        EXPECT_TRUE(contains(code, name)) << name;
}

TEST(DemoShellMovieReader, RejectsDamagedMovies)
{
    // The reader above must be able to fail, or the checks on the real movie prove nothing.
    std::ifstream in(VELORIX_DEMO_SHELL_SWF, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 64u);

    // Each damaged case overwrites the same temporary file. The unnamed ofstream closes at the end
    // of its statement, so the bytes are on disk before readMovie reads them.
    const std::string dir = ::testing::TempDir();
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"wrong signature", "XWS" + good.substr(3)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"scrambled body", good.substr(0, 8) + std::string(good.size() - 8, '\x5A')},
        {"too short", good.substr(0, 5)},
    };
    for (const auto &c : cases) {
        const std::string path = dir + "/damaged.swf";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_NE(readMovie(path).error, "") << c.name;
    }
}

} // namespace

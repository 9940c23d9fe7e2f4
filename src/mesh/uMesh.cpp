#include "uMesh.h"

#include <FolderHandle.h>
#include <Settings.h>

#include <QFile>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velorix {

namespace {

constexpr std::string_view ObjectHeader = "New object";
constexpr std::string_view CountHeader = "numverts numfaces";
// Longer than any number a model holds; a longer token is not a number and
// is refused before it is ever buffered whole.
constexpr std::size_t MaxToken = 256;

// What one object costs in memory besides its arrays: the object, its
// place in the list and the allocations of four arrays.
constexpr qint64 ObjectOverhead = 256;

struct ReadError
{
    QString message;
};

[[noreturn]] void fail(const QString &message)
{
    throw ReadError{message};
}

[[noreturn]] void fail(const char *message)
{
    fail(QString::fromLatin1(message));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The file as a stream of bytes through a fixed buffer: however large the
// file, the reader holds no more of it than one buffer and one token.
class Source
{
public:
    Source(QIODevice &device, qint64 byteLimit)
        : m_device(device)
        , m_byteLimit(byteLimit)
    {
    }

    bool atEnd()
    {
        return m_pos == m_len && !fill();
    }

    enum class Line { Match, Other, End };

    // Reads one line and compares it as a whole with `text`; a CR before the
    // line's LF belongs to the line end.
    Line readLine(std::string_view text)
    {
        if (atEnd())
            return Line::End;
        std::size_t length = 0; // bytes of the line so far
        bool same = true;       // the first `length` bytes agree with text + "\r"
        for (;;) {
            if (m_pos == m_len && !fill())
                break;
            const char *start = m_buffer + m_pos;
            const char *end = m_buffer + m_len;
            const char *lf = static_cast<const char *>(std::memchr(start, '\n', std::size_t(end - start)));
            const char *stop = lf ? lf : end;
            if (same) {
                for (const char *p = start; p != stop && same; ++p, ++length) {
                    const char expected = length < text.size() ? text[length] : (length == text.size() ? '\r' : 0);
                    same = length <= text.size() && *p == expected;
                }
            }
            m_pos = std::size_t(stop - m_buffer);
            if (lf) {
                ++m_pos;
                break;
            }
        }
        return same && (length == text.size() || length == text.size() + 1) ? Line::Match : Line::Other;
    }

    void skipLine()
    {
        for (;;) {
            if (m_pos == m_len && !fill())
                return;
            const char *start = m_buffer + m_pos;
            const void *lf = std::memchr(start, '\n', m_len - m_pos);
            if (lf) {
                m_pos = std::size_t(static_cast<const char *>(lf) - m_buffer) + 1;
                return;
            }
            m_pos = m_len;
        }
    }

    // The next blank-separated token; blanks, tabs and line ends before it
    // are skipped, the blank or line end after it is left in place.
    std::string_view token()
    {
        for (;;) {
            if (m_pos == m_len && !fill())
                fail("the file ends inside an object");
            if (!isBlank(m_buffer[m_pos]))
                break;
            ++m_pos;
        }
        // Most tokens lie whole in the buffer and are used where they are.
        std::size_t end = m_pos;
        while (end < m_len && !isBlank(m_buffer[end]))
            ++end;
        if (end < m_len) {
            if (end - m_pos > MaxToken)
                fail("a number is too long");
            const std::string_view t(m_buffer + m_pos, end - m_pos);
            m_pos = end;
            return t;
        }
        std::size_t n = 0;
        for (;;) {
            if (m_pos == m_len && !fill())
                break;
            const char c = m_buffer[m_pos];
            if (isBlank(c))
                break;
            if (n == MaxToken)
                fail("a number is too long");
            m_token[n++] = c;
            ++m_pos;
        }
        return std::string_view(m_token, n);
    }

private:
    bool fill()
    {
        if (m_failed)
            return false;
        const qint64 got = m_device.read(m_buffer, sizeof m_buffer);
        if (got < 0) {
            m_failed = true;
            fail("the file cannot be read");
        }
        // A device may grow while it is read; the bound holds for what comes.
        m_read += got;
        if (m_read > m_byteLimit) {
            m_failed = true;
            fail(QStringLiteral("the model is larger than %1 bytes (MaxModelBytes)").arg(m_byteLimit));
        }
        m_pos = 0;
        m_len = std::size_t(got);
        return got > 0;
    }

    QIODevice &m_device;
    const qint64 m_byteLimit;
    qint64 m_read = 0;
    char m_buffer[64 * 1024];
    char m_token[MaxToken + 1];
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_failed = false;
};

// A decimal integer with an optional sign.
std::int32_t toInteger(std::string_view t)
{
    const char *first = t.data();
    const char *last = t.data() + t.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '-'))
        fail("an integer is expected");
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range)
        fail("an integer is out of range");
    if (ec != std::errc() || end != last)
        fail("an integer is expected");
    return value;
}

// A decimal real with an optional sign and exponent, read as a double and
// stored as a float. Infinities are no numbers of the format, whether
// written ("inf") or reached ("1e999", or 1e39 beyond a float); a value too
// small for a float becomes zero.
float toReal(std::string_view t)
{
    const char *first = t.data();
    const char *last = t.data() + t.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
        fail("a real number is expected");
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
        fail("a real number is expected");
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double's range: what the conversion to float would give,
        // an infinity or zero.
        char text[MaxToken + 1];
        const std::size_t n = std::size_t(last - first);
        std::memcpy(text, first, n);
        text[n] = 0;
        value = std::strtod(text, nullptr);
    }
    const float stored = static_cast<float>(negative ? -value : value);
    if (!std::isfinite(stored))
        fail("a real number is out of range");
    return stored;
}

TGLMesh::Vec3 readVector(Source &in)
{
    TGLMesh::Vec3 v;
    for (float &c : v)
        c = toReal(in.token());
    in.skipLine();
    return v;
}

void skipLines(Source &in, int count)
{
    for (int i = 0; i < count; ++i)
        in.skipLine();
}

std::unique_ptr<TGLMesh> readObject(Source &in, qint64 &memory, qint64 byteLimit)
{
    auto mesh = std::make_unique<TGLMesh>();
    for (;;) {
        const Source::Line line = in.readLine(CountHeader);
        if (line == Source::Line::End)
            fail("the file ends inside an object");
        if (line == Source::Line::Match)
            break;
    }
    const std::int32_t vertexCount = toInteger(in.token());
    const std::int32_t faceCount = toInteger(in.token());
    skipLines(in, 2);
    if (vertexCount < 0 || faceCount < 0)
        fail("a count is negative");
    if (vertexCount > TGLMesh::MaxEntries || faceCount > TGLMesh::MaxEntries)
        fail("an object has more than 65536 vertices or triangles");
    mesh->VertexCount = vertexCount;
    mesh->FaceCount = faceCount;
    // Counted before the arrays are made: a file of many small objects costs
    // more in memory than on disc.
    memory += ObjectOverhead + qint64(vertexCount + faceCount) * qint64(2 * sizeof(TGLMesh::Vec3));
    if (memory > byteLimit)
        fail(QStringLiteral("the model takes more than %1 bytes in memory (MaxModelBytes)").arg(byteLimit));

    // The counts are at most 65,536, so these sizes are bounded whatever
    // the file says; a short file fails before it fills them.
    mesh->Vertices.reserve(std::size_t(vertexCount));
    for (std::int32_t i = 0; i < vertexCount; ++i)
        mesh->Vertices.push_back(readVector(in));

    skipLines(in, 2);
    mesh->Faces.reserve(std::size_t(faceCount));
    for (std::int32_t i = 0; i < faceCount; ++i) {
        TGLMesh::Triangle face;
        for (std::int32_t &corner : face) {
            const std::int32_t number = toInteger(in.token());
            if (number < 1 || number > vertexCount)
                fail("a triangle names a vertex the object does not have");
            corner = number - 1;
        }
        in.skipLine();
        mesh->Faces.push_back(face);
    }

    skipLines(in, 2);
    mesh->FaceNormals.reserve(std::size_t(faceCount));
    for (std::int32_t i = 0; i < faceCount; ++i)
        mesh->FaceNormals.push_back(readVector(in));

    skipLines(in, 2);
    mesh->VertexNormals.reserve(std::size_t(vertexCount));
    for (std::int32_t i = 0; i < vertexCount; ++i)
        mesh->VertexNormals.push_back(readVector(in));

    // The largest signed coordinate, not the largest magnitude.
    float m = 0;
    for (const TGLMesh::Vec3 &v : mesh->Vertices)
        for (const float c : v)
            if (!(m > c))
                m = c;
    if (!(m > 0) || !std::isfinite(m))
        fail("an object has no positive, finite largest coordinate");
    mesh->Scale = 1.0f / m;
    return mesh;
}

} // namespace

qint64 TGLMultyMesh::ByteLimit(const Settings &settings)
{
    bool ok = false;
    const qint64 bytes =
        settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("MaxModelBytes")).trimmed().toLongLong(&ok);
    return ok && bytes > 0 ? bytes : DefaultByteLimit;
}

bool TGLMultyMesh::LoadFromFile(const QString &path, qint64 byteLimit)
{
    Meshes.clear();
    QFile file;
    QString error;
    if (!openFileForReading(file, path, nullptr, &error)) {
        m_error = error;
        return false;
    }
    // Refused unread, however long reading it would take.
    if (file.size() > byteLimit) {
        m_error = QStringLiteral("%1 is larger than %2 bytes (MaxModelBytes)").arg(path).arg(byteLimit);
        return false;
    }
    return LoadFromDevice(file, byteLimit);
}

bool TGLMultyMesh::LoadFromDevice(QIODevice &device, qint64 byteLimit)
{
    Meshes.clear();
    m_error.clear();
    try {
        Source in(device, byteLimit);
        qint64 memory = 0;
        for (;;) {
            const Source::Line line = in.readLine(ObjectHeader);
            if (line == Source::Line::End)
                break;
            if (line == Source::Line::Match)
                Meshes.push_back(readObject(in, memory, byteLimit));
        }
        // Nothing to show is as much a failure as a broken file.
        if (Meshes.empty())
            fail("the file holds no object");
    } catch (const ReadError &error) {
        Meshes.clear();
        m_error = error.message;
        return false;
    }
    return true;
}

const TGLMesh *TGLMultyMesh::current() const
{
    if (CurrentIndex < 0 || std::size_t(CurrentIndex) >= Meshes.size())
        return nullptr;
    return Meshes[std::size_t(CurrentIndex)].get();
}

} // namespace velorix

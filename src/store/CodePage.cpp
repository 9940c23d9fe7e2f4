#include "CodePage.h"

#include <QList>
#include <QtEndian>

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace velorix {

namespace {

// An iconv descriptor opened once per thread and direction; opening one is
// far dearer than a conversion of the short texts the host deals in.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// One conversion through glibc's iconv; each input character the target
// cannot hold (`inUnit` bytes of input) becomes `replacement`.
QByteArray convert(const Converter &converter, const QByteArray &in, int inUnit,
                   const QByteArray &replacement)
{
    if (!converter.valid())
        throw std::runtime_error("code page conversion is not available");
    iconv_t cd = converter.get();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char buffer[4096];
    char *inPtr = const_cast<char *>(in.constData());
    size_t inLeft = size_t(in.size());
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, int(outPtr - buffer));
        if (rc == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: one unconvertible or truncated character.
            out.append(replacement);
            const size_t skip = std::min<size_t>(size_t(inUnit), inLeft);
            inPtr += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

} // namespace

QByteArray toCp1251(const QString &text)
{
    // UTF-32 keeps one unit per character, so a skipped character is never half a surrogate pair.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray in(reinterpret_cast<const char *>(ucs4.constData()),
                        qsizetype(ucs4.size() * sizeof(uint)));
    static thread_local const Converter converter(
        "CP1251", Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-32LE" : "UTF-32BE");
    return convert(converter, in, 4, QByteArrayLiteral("?"));
}

QString fromCp1251(const QByteArray &bytes)
{
    // 0x98 is the one unassigned byte; it maps to U+FFFD instead of failing the text.
    static thread_local const Converter converter("UTF-8", "CP1251");
    const QByteArray utf8 = convert(converter, bytes, 1, QByteArrayLiteral("\xEF\xBF\xBD"));
    return QString::fromUtf8(utf8);
}

} // namespace velorix

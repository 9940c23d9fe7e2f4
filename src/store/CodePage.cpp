#include "CodePage.h"

#include <QList>
#include <QtEndian>

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace velorix {

namespace {

// One conversion through glibc's iconv; `skipInvalid` replaces each input
// character the target cannot hold with `replacement`.
QByteArray convert(const char *to, const char *from, const QByteArray &in,
                   int inUnit, const QByteArray &replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("code page conversion is not available");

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
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray toCp1251(const QString &text)
{
    // UTF-32 keeps one unit per character, so a skipped character is never half a surrogate pair.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray in(reinterpret_cast<const char *>(ucs4.constData()),
                        qsizetype(ucs4.size() * sizeof(uint)));
    const char *utf32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-32LE" : "UTF-32BE";
    return convert("CP1251", utf32, in, 4, QByteArrayLiteral("?"));
}

QString fromCp1251(const QByteArray &bytes)
{
    // 0x98 is the one unassigned byte; it maps to U+FFFD instead of failing the text.
    const QByteArray utf8 = convert("UTF-8", "CP1251", bytes, 1, QByteArrayLiteral("\xEF\xBF\xBD"));
    return QString::fromUtf8(utf8);
}

} // namespace velorix

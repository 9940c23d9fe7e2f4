#include "CodePage.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace velorix {

namespace {

// Code page 1251 is one byte per character, so two small tables hold it
// whole. They are filled once from glibc's iconv, which owns the mapping;
// every command's text then converts without a call into iconv.
struct Cp1251Tables
{
    std::array<char16_t, 128> upperHalf{}; // bytes 0x80..0xFF
    std::array<std::uint8_t, 0x10000> fromUnicode{}; // 0: no form (below U+0080 is ASCII)
};

const Cp1251Tables &tables()
{
    static const Cp1251Tables instance = [] {
        const iconv_t cd = iconv_open("UTF-16LE", "CP1251");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("code page conversion is not available");
        Cp1251Tables t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            char in = char(b);
            unsigned char out[4] = {};
            char *inPtr = &in;
            char *outPtr = reinterpret_cast<char *>(out);
            size_t inLeft = 1;
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            const char16_t unit = char16_t(out[0] | (out[1] << 8));
            // 0x98 is the one unassigned byte; it reads as U+FFFD instead of failing the text.
            if (rc == size_t(-1) || sizeof out - outLeft != 2 || unit < 0x80) {
                t.upperHalf[b - 0x80] = u'\uFFFD';
                continue;
            }
            t.upperHalf[b - 0x80] = unit;
            t.fromUnicode[unit] = std::uint8_t(b);
        }
        iconv_close(cd);
        return t;
    }();
    return instance;
}

// The code page byte for one UTF-16 unit; 0 when it has none. Surrogates have
// none, so a character beyond the BMP never maps.
std::uint8_t byteFor(char16_t unit, const Cp1251Tables &t)
{
    return unit < 0x80 ? std::uint8_t(unit) : t.fromUnicode[unit];
}

// Walks the text a character at a time: a surrogate pair is one character
// and becomes one "?".
template<typename Visit>
void forEachCharacter(const QString &text, Visit visit)
{
    const Cp1251Tables &t = tables();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        const std::uint8_t b = byteFor(unit, t);
        visit(unit, b != 0 || unit == 0, b);
    }
}

} // namespace

QByteArray toCp1251(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    forEachCharacter(text, [&](char16_t, bool mapped, std::uint8_t b) { out.append(mapped ? char(b) : '?'); });
    return out;
}

QString fromCp1251(const QByteArray &bytes)
{
    const Cp1251Tables &t = tables();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (const char c : bytes) {
        const auto b = std::uint8_t(c);
        *dst++ = b < 0x80 ? char16_t(b) : t.upperHalf[b - 0x80];
    }
    return out;
}

QString squeezeToCp1251(const QString &text)
{
    QString out;
    out.reserve(text.size());
    forEachCharacter(text, [&](char16_t unit, bool mapped, std::uint8_t) {
        out.append(mapped ? QChar(unit) : QLatin1Char('?'));
    });
    return out;
}

} // namespace velorix

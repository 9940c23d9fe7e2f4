/*
 * Enciphers and deciphers text with a repeating-key XOR over code page 1251 bytes, carried as
 * hexadecimal text. Both directions share xorWithKey, which is its own inverse, so DecryptString
 * only has to turn hex back into bytes first.
 */
#include "uCrypto.h"

#include <CodePage.h>

namespace velorix {

namespace {

QByteArray xorWithKey(QByteArray bytes, const QByteArray &key)
{
    const qsizetype period = key.size();
    // Needs a non-empty key, and both callers return before reaching here otherwise. With a
    // three-byte key, bytes 0, 1 and 2 use key bytes 1, 2 and 0.
    for (qsizetype j = 0; j < bytes.size(); ++j)
        bytes[j] = char(bytes.at(j) ^ key.at((j + 1) % period));
    return bytes;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString EncryptString(const QString &text, const QString &key)
{
    const QByteArray keyBytes = toCp1251(key);
    if (keyBytes.isEmpty())
        return QString();
    return QString::fromLatin1(xorWithKey(toCp1251(text), keyBytes).toHex().toUpper());
}

QString DecryptString(const QString &text, const QString &key)
{
    const QByteArray keyBytes = toCp1251(key);
    if (keyBytes.isEmpty())
        return QString();
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // Two characters are needed per byte, so a trailing odd digit is never read.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text.at(i));
        const int low = hexDigit(text.at(i + 1));
        if (high < 0 || low < 0)
            break;
        bytes.append(char(high << 4 | low));
    }
    return fromCp1251(xorWithKey(bytes, keyBytes));
}

} // namespace velorix

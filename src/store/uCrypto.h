#pragma once

#include <QString>

namespace velorix {

/// Repeating-key XOR over the text's code page 1251 bytes, written as upper-case
/// hexadecimal (two digits per byte). Byte j is combined with key[(j + 1) mod L].
/// The key must not be empty; an empty key yields the empty text.
QString EncryptString(const QString &text, const QString &key);

/// Reverses EncryptString. Lower-case digits are accepted; a trailing odd digit
/// is ignored; decoding stops at the first pair that is not two hexadecimal digits.
QString DecryptString(const QString &text, const QString &key);

} // namespace velorix

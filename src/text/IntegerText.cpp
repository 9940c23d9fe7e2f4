/*
 * Parses trimmed text as an optional sign and ASCII digits into a 64-bit value, checking the range
 * after each digit so the sum can never overflow. The last check admits -2147483648 but not
 * +2147483648.
 */
#include "IntegerText.h"

#include <limits>

namespace velorix {

std::optional<qint32> toInt32(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    // "", "+" and "-" have no digits and give nothing.
    if (i == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The bound is one past the maximum so "-2147483648" gets through the loop; the check at
        // the end refuses it without the sign.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

} // namespace velorix

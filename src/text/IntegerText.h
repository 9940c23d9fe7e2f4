#pragma once

#include <QString>

#include <optional>

namespace velorix {

/// Reads a decimal integer (optional sign, blanks around it allowed) that fits
/// in 32 bits; nothing for any other text.
std::optional<qint32> toInt32(const QString &text);

} // namespace velorix

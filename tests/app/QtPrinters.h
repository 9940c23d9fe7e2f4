#pragma once

// Readable failure messages for Qt and messenger values.
#include "RecordingMessenger.h"

#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace velorix {
inline void PrintTo(const RecordingMessenger::Message &m, std::ostream *os)
{
    *os << '{' << int(m.kind) << ", \"" << m.text.toStdString() << "\"}";
}
} // namespace velorix

#pragma once

// Readable messenger records in test failure messages.

#include "QtPrinters.h"
#include "RecordingMessenger.h"

namespace velorix {
inline void PrintTo(const RecordingMessenger::Message &m, std::ostream *os)
{
    *os << '{' << int(m.kind) << ", \"" << m.text.toStdString() << "\"}";
}
} // namespace velorix

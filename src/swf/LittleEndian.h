#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace velorix {

/// Appends `value` as two little-endian bytes, as SWF stores its 16-bit fields.
inline void appendU16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

/// Appends `value` as four little-endian bytes.
inline void appendU32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace velorix

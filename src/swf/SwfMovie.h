#pragma once

#include "SwfInfo.h"

#include <QByteArray>
#include <QVector>

namespace velorix {

/// Tag codes the project reads or writes.
namespace SwfTagCode {
enum : quint16 {
    End = 0,
    ShowFrame = 1,
    SetBackgroundColor = 9,
    DoAction = 12,
    FileAttributes = 69,
    DoAbc = 82,
};
}

/// Flags of the FileAttributes tag (first byte of its 32-bit field).
namespace SwfFileAttribute {
enum : quint32 {
    UseNetwork = 0x01,
    ActionScript3 = 0x08,
    HasMetadata = 0x10,
};
}

/// One tag of a movie's tag stream: its code and its payload.
struct SwfTag
{
    quint16 code = 0;
    QByteArray data;
};

/// A movie read in full: what SwfReader::inspect() reports, plus the
/// uncompressed body (everything after the 8-byte header) and its tags in
/// file order, the End tag left out.
///
/// On failure info.isValid() is false and body/tags hold what was read.
struct SwfMovie
{
    SwfInfo info;
    QByteArray body;
    QVector<SwfTag> tags;

    /// Payloads of the DoAction tags of frame `frame` (0-based), in order.
    QVector<QByteArray> frameActions(int frame) const;
};

} // namespace velorix

#pragma once

#include "SwfInfo.h"

#include <QByteArray>
#include <QRect>
#include <QVector>

namespace velorix {

/// Writes Flash movies (SWF) tag by tag: FWS, CWS (zlib) or ZWS (LZMA).
///
/// The header's frame count is the number of showFrame() calls, so a movie
/// without one has zero frames. toByteArray() puts FileAttributes first and
/// SetBackgroundColor next when they were set, then the added tags in order,
/// then the End tag.
///
/// \code
///   SwfWriter w;                       // SWF 8, 550 x 400, 24 fps
///   w.setFileAttributes(SwfFileAttribute::UseNetwork);
///   w.addDoAction(actions.code());
///   w.showFrame();
///   QByteArray movie = w.toByteArray(SwfCompression::Zlib);
/// \endcode
class SwfWriter
{
public:
    explicit SwfWriter(int version = 8);

    void setVersion(int version) { m_version = version; }
    int version() const { return m_version; }
    /// Stage size in pixels (stored in twips).
    void setFrameSize(int widthPixels, int heightPixels);
    /// Stage rectangle in twips, as stored.
    void setFrameRect(const QRect &twips) { m_frameRect = twips; }
    /// Stored as 8.8 fixed point, so 1/256 is the finest step.
    void setFrameRate(double framesPerSecond) { m_frameRate = framesPerSecond; }
    /// 0xRRGGBB.
    void setBackgroundColor(quint32 rgb);
    /// Flags of SwfFileAttribute; written as the first tag.
    void setFileAttributes(quint32 flags);

    void addTag(quint16 code, const QByteArray &data);
    /// DoAction tag holding `actions` (an Avm1Builder::code()).
    void addDoAction(const QByteArray &actions);
    /// Ends the current frame.
    void showFrame();
    int frameCount() const { return m_frameCount; }

    /// The body after the 8-byte header, uncompressed.
    QByteArray body() const;
    /// The whole movie. Returns an empty array when the body exceeds what
    /// the header's 32-bit length can state.
    QByteArray toByteArray(SwfCompression compression = SwfCompression::None) const;

    /// One tag: short header for payloads under 63 bytes, long otherwise.
    static QByteArray encodeTag(quint16 code, const QByteArray &data);
    /// A RECT record with the fewest bits that hold all four values.
    static QByteArray encodeRect(const QRect &twips);

private:
    int m_version;
    QRect m_frameRect;
    double m_frameRate = 24.0;
    qint64 m_backgroundColor = -1;
    qint64 m_fileAttributes = -1;
    QByteArray m_tags;
    int m_frameCount = 0;
};

} // namespace velorix

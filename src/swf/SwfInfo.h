#pragma once

#include <QRect>
#include <QString>

namespace velorix {

/// How a movie's body is stored after its 8-byte header.
enum class SwfCompression {
    None, ///< "FWS": body stored as is
    Zlib, ///< "CWS": body is one zlib stream
    Lzma, ///< "ZWS": body is a raw LZMA stream behind SWF's own 9-byte LZMA header
};

/// What the native reader learnt about one Flash movie.
///
/// A plain value. When isValid() is false, errorString() says why and the
/// fields hold whatever was read before the fault (zero when nothing was).
class SwfInfo
{
public:
    /// True when the signature, header, body and tag stream were all sound.
    bool isValid() const { return m_errorString.isEmpty(); }
    /// Empty for a valid movie; otherwise a short English reason.
    QString errorString() const { return m_errorString; }

    SwfCompression compression() const { return m_compression; }
    /// SWF version byte of the header (1..255; 0 is refused).
    int version() const { return m_version; }
    /// Declared length of the whole movie when uncompressed, header included.
    /// Players play a movie whose data ends before it (what arrived), or
    /// whose length is 0 or too small for any movie (what the file holds).
    quint32 fileLength() const { return m_fileLength; }
    /// Bytes of uncompressed body the movie plays from: the declared length
    /// less the header where the data holds all of it, less where not.
    qint64 bodyLength() const { return m_bodyLength; }
    /// True when the body has its declared length and every tag is whole;
    /// false for a movie played from what is there.
    bool isComplete() const { return m_complete; }
    /// Stage rectangle in twips (1/20 pixel), as stored.
    QRect frameRect() const { return m_frameRect; }
    /// Frames per second (8.8 fixed point in the file).
    double frameRate() const { return m_frameRate; }
    /// Frame count declared in the header.
    int frameCount() const { return m_frameCount; }
    /// True when the first tag is FileAttributes with the ActionScript3 flag:
    /// the movie runs on AVM2; otherwise it is an AVM1 movie.
    bool isActionScript3() const { return m_actionScript3; }
    /// True when the first tag is FileAttributes.
    bool hasFileAttributes() const { return m_hasFileAttributes; }
    /// Tags walked, the End tag not counted.
    int tagCount() const { return m_tagCount; }
    /// ShowFrame tags met on the walk (the frames that really exist).
    int showFrameCount() const { return m_showFrameCount; }
    /// True when the walk ended at an End tag; false when the tags filled the
    /// body exactly without one, which players accept as well.
    bool hasEndTag() const { return m_hasEndTag; }
    /// True when the data ended inside a tag: a copy cut short, of which a
    /// player still shows the frames before the cut.
    bool endsInsideATag() const { return m_tagsCut; }

    /// Frame count for callers that ask "how many frames can be played":
    /// the header's count for a valid movie, 0 for anything else.
    int playableFrames() const { return isValid() ? m_frameCount : 0; }

private:
    friend class SwfReader;
    friend class SwfReaderPrivate;

    QString m_errorString = QStringLiteral("Nothing read");
    SwfCompression m_compression = SwfCompression::None;
    int m_version = 0;
    quint32 m_fileLength = 0;
    QRect m_frameRect;
    double m_frameRate = 0.0;
    int m_frameCount = 0;
    bool m_actionScript3 = false;
    bool m_hasFileAttributes = false;
    int m_tagCount = 0;
    int m_showFrameCount = 0;
    bool m_hasEndTag = false;
    qint64 m_bodyLength = 0;
    bool m_tagsCut = false;
    bool m_complete = false;
};

} // namespace velorix

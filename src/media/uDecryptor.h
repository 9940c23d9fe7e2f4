#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include <functional>

class QBuffer;
class QFile;
class QIODevice;

namespace velorix {

class Settings;

/// The content decoder: reads a media file, decides by a test that depends on
/// the media type whether the content is usable as stored, and otherwise
/// deciphers it.
///
/// Media files may be stored scrambled: no header, no marker, the same length
/// as the plain content, the byte at offset j XORed with Key[(j + 1) mod L]
/// (L the key length, the key indexed from 0). Scrambling and deciphering are
/// the same operation. A scrambled file is recognised only by failing the
/// validity test of its type:
///
/// | TypeName  | Result                                                       |
/// |-----------|--------------------------------------------------------------|
/// | "swf"     | as stored when it is a movie with frames; else deciphered    |
/// |           | when that is one; else nothing                               |
/// | "jpg"     | as stored when a JPEG header parses from its first byte (an  |
/// |           | empty file counts, nothing is parsed); else deciphered, not  |
/// |           | tested again (the picture window reports a picture that does |
/// |           | not load)                                                    |
/// | "avi"     | nothing, for every file                                      |
/// | any other | as stored: there is no test for it                           |
///
/// The type is compared exactly, case included ("SWF" is "any other"); the
/// tests are the media naming table's (MediaNaming.h).
/// The Flash test is the native SWF reader's (no player is started); the
/// picture test is libjpeg's header parser.
///
/// Paths may use "\" and "/" as separators. A decoder may be confined to a
/// source folder and a target folder (setSourceRoot(), setTargetRoot()):
/// then a path that does not lie strictly below its folder, after "." and
/// ".." components are resolved, is refused before anything is opened, and
/// one that leads outside it through a link is refused on what was really
/// opened, so a link swapped in meanwhile cannot divert it either. A folder
/// that is itself reached through a link is fine. A file name that came from
/// outside cannot make the decoder read or write elsewhere.
///
/// "avi" content is refused before its file is opened. Decode() holds the
/// whole content in memory and refuses a file larger than streamLimit();
/// DecodeToFile() copies a block at a time, except a movie ("swf"), which
/// is tested whole and so is held in memory within the same limit.
///
/// Neither operation raises; a failure gives nothing or false, and
/// errorString() says why. One decoder may serve any number of operations.
class TDecryptor
{
public:
    /// The key used whenever a caller passes an empty one: the byte 0xA5.
    static QByteArray DefaultKey();

    /// Empty key and type, empty content, confined to no folder.
    TDecryptor();
    ~TDecryptor();

    TDecryptor(const TDecryptor &) = delete;
    TDecryptor &operator=(const TDecryptor &) = delete;

    /// Only files strictly below `folder` may be read. An empty text lifts
    /// the restriction.
    void setSourceRoot(const QString &folder);
    QString sourceRoot() const { return m_sourceRoot; }
    /// Only files strictly below `folder` may be written. An empty text lifts
    /// the restriction.
    void setTargetRoot(const QString &folder);
    QString targetRoot() const { return m_targetRoot; }

    /// What Decode() holds at most: 512 MiB unless set.
    static constexpr qint64 DefaultStreamLimit = qint64(512) * 1024 * 1024;
    /// The limit the settings ask for: "MaxMediaStreamBytes" in
    /// "GeneralSettings", a positive number of bytes; DefaultStreamLimit when
    /// it is missing or no such number.
    static qint64 StreamLimit(const velorix::Settings &settings);
    void setStreamLimit(qint64 bytes);
    qint64 streamLimit() const { return m_streamLimit; }

    /// Reads the file `fileName` and returns its decoded content in a buffer
    /// that is open for reading and positioned at 0. The caller owns the
    /// buffer; it does not depend on the decoder and outlives it. An empty
    /// `key` means DefaultKey().
    /// Returns nullptr and sets errorString() when the file is missing, is
    /// not a regular file, cannot be read, lies outside the source folder, is
    /// larger than streamLimit(), is of the type "avi" or, for "swf", fails
    /// the test of its type both as stored and deciphered.
    std::unique_ptr<QBuffer> Decode(const QString &fileName, const QByteArray &key, const QString &typeName);

    /// Decodes `sourceFile` as Decode() does and writes the result to
    /// `targetFile`, creating it or replacing it whole, a block at a time and
    /// with velorix::SharedFilePermissions. The copy is written to a temporary
    /// file beside the target and renamed into place, so a failed decode or
    /// write leaves any earlier target as it was and no partial file behind.
    /// The target's folder must exist; none is created.
    /// Returns false and sets errorString() when decoding fails, the target
    /// lies outside the target folder, is a folder or a link, is read-only
    /// (its owner has no write permission) or cannot be written.
    bool DecodeToFile(const QString &sourceFile, const QString &targetFile, const QByteArray &key,
                      const QString &typeName);

    /// Why the last operation failed; empty after a success.
    QString errorString() const { return m_errorString; }

    /// XORs `size` bytes at `data` in place with the repeating `key` as the
    /// scrambled layout prescribes: byte j with key[(j + 1) mod L], j counted
    /// from `data`. An empty key means DefaultKey(). Applying it twice
    /// restores the bytes.
    static void Decipher(char *data, qsizetype size, const QByteArray &key);
    static void Decipher(QByteArray &content, const QByteArray &key);

    /// True when `content` is a sound Flash movie with at least one frame.
    static bool IsSwf(const QByteArray &content);
    /// True when a JPEG header (dimensions, colour space) parses from the
    /// first byte of `content`; the picture data is not decoded. Empty
    /// content passes: there is nothing to parse.
    static bool IsJpg(const QByteArray &content);
    /// IsJpg() on what `device` holds from its start, read a block at a time;
    /// the device is left wherever the parse stopped.
    static bool IsJpg(QIODevice &device);
    /// Videos cannot be checked from memory: always false.
    static bool IsAvi(const QByteArray &content);
    /// The test of `typeName`: IsSwf for "swf", IsJpg for "jpg", false for
    /// "avi", true for any other type.
    static bool IsValid(const QByteArray &content, const QString &typeName);

    /// How content is stored, as the decoder sees it.
    enum class Storage { Plain, Scrambled, Neither };
    /// Plain when `content` passes `passes` as stored; else Scrambled when
    /// it passes deciphered with DefaultKey(), and `content` is left
    /// deciphered; else Neither, `content` as it was. `passes` is called at
    /// most twice, on the stored form first. No copy is made.
    static Storage Classify(QByteArray &content, const std::function<bool(const QByteArray &)> &passes);
    /// Classify() with the test of `typeName` (IsValid()).
    static Storage Classify(QByteArray &content, const QString &typeName);

    /// Scrambles plain `content` of `typeName` with DefaultKey() in place and
    /// checks that the decoder will read it as scrambled: as stored it must
    /// fail the type's test, deciphered pass it. False, with `error` saying
    /// which failed (`name` names the content), when either does not hold;
    /// `content` is scrambled all the same.
    static bool ScrambleChecked(QByteArray &content, const QString &typeName, const QString &name,
                                QString *error);

private:
    bool start(const QByteArray &key, const QString &typeName);
    bool openSource(QFile &file, const QString &fileName);
    bool readWhole(QFile &file, const QString &fileName);
    bool decodeContent(const QString &fileName, const QByteArray &key, const QString &typeName);
    bool decodeToFile(const QString &sourceFile, const QString &targetFile, const QByteArray &key,
                      const QString &typeName);
    bool fail(const QString &reason);
    static Storage classify(QByteArray &content, const QByteArray &key,
                            const std::function<bool(const QByteArray &)> &passes);

    QByteArray m_key;
    QString m_typeName;
    QByteArray m_content;
    QString m_sourceRoot;
    QString m_targetRoot;
    QString m_errorString;
    qint64 m_streamLimit = DefaultStreamLimit;
};

} // namespace velorix

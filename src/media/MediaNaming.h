#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

namespace velorix {

/// What a media file holds, as its real extension says.
enum class MediaKind { Flash, Picture, Video, Model, Document, Unknown };

/// The viewer classes, chosen by real extension and media type.
enum class ViewerClass { SwfDocument, Video, ThreeD, Picture, Figure };

/// How the content decoder tells whether a file is usable as stored.
enum class ValidityTest {
    Movie,   ///< a sound Flash movie with frames
    Picture, ///< a JPEG header parses from the first byte
    Never,   ///< never usable from memory (videos play from the file)
    None     ///< no test: always usable as stored
};

/// One file format of the course.
struct MediaFormat
{
    /// The extension the course stores it under ("dfg"); models keep theirs.
    QLatin1String disguised;
    /// The extension it stands for ("swf").
    QLatin1String real;
    MediaKind kind;
    /// Its viewer; none for a document, which only companions a viewer.
    std::optional<ViewerClass> viewer;
    ValidityTest test;
};

/// The format whose real extension is exactly `realExtension`, case
/// included; nullptr for any other text.
const MediaFormat *formatOfReal(const QString &realExtension);

/// The kind of a real extension, compared exactly; Unknown for any other.
MediaKind kindOf(const QString &realExtension);
/// The kind's name in the tools' reports: "flash", "picture", "video",
/// "model", "document" or "unknown".
QString kindName(MediaKind kind);

/// The viewer of a file of `realExtension` in the type `mediaType`: the
/// vocabulary's movies, and its files of no viewer's extension, take the
/// figure viewer. None when no viewer opens it.
std::optional<ViewerClass> viewerFor(const QString &realExtension, const QString &mediaType);

/// The test of `realExtension` (exact, case included); None for any other.
ValidityTest validityTest(const QString &realExtension);

// The naming rules. The course disguises its files by the first dot and its
// protocol says so; names that come from elsewhere follow the last dot.

/// All after the first "." ("a.b.dfg" gives "b.dfg"), case kept; a name
/// without "." whole. The player set reads the course's names so.
QString ExtractCodeExtension(const QString &fileName);

/// All after the first ".", case kept; empty without a ".". The tools show a
/// course file's extension as the host reads it, and no dot as none.
QString storedExtension(const QString &fileName);

/// All after the last "." of the last component ("\" and "/" separate);
/// empty without one. save_file keeps it whole for its copy and types the
/// decoder with it, and files packed from elsewhere are known by it.
QString lastExtension(const QString &fileName);

/// The real extension of a disguised one ("dfg" gives "swf") or of a data
/// folder's code ("data9" gives "photo"); any other text stays as it is.
/// Exact and case-sensitive ("DFG" stays).
QString DecodeExtension(const QString &code);

/// What the player set takes a course name for: DecodeExtension of
/// ExtractCodeExtension.
QString realExtensionOf(const QString &fileName);

/// The extension a file of `realExtension` is stored under ("swf" gives
/// "dfg"); the same text when the course has no other.
QString disguisedExtension(const QString &realExtension);

} // namespace velorix

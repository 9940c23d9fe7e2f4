/*
 * One table ties each disguised extension to its real one, and each real extension to a media
 * kind, a viewer class and a validity test. Each query scans that table, comparing exactly, case
 * included. DecodeExtension also checks the data folders' codes. realExtensionOf chains the
 * first-dot rule with decoding. Unknown text falls back to itself, Unknown, no viewer or
 * ValidityTest::None, so callers never get a null.
 */
#include "MediaNaming.h"

#include <algorithm>

namespace velorix {

namespace {

// Read both ways: formatOfReal matches the second column, DecodeExtension the first. Models store
// "gms" under "gms", so decoding and disguising both leave it as it is.
constexpr MediaFormat Formats[] = {
    {QLatin1String("dfg"), QLatin1String("swf"), MediaKind::Flash, ViewerClass::SwfDocument, ValidityTest::Movie},
    {QLatin1String("vcx"), QLatin1String("jpg"), MediaKind::Picture, ViewerClass::Picture, ValidityTest::Picture},
    {QLatin1String("rte"), QLatin1String("avi"), MediaKind::Video, ViewerClass::Video, ValidityTest::Never},
    {QLatin1String("uyt"), QLatin1String("doc"), MediaKind::Document, std::nullopt, ValidityTest::None},
    {QLatin1String("gms"), QLatin1String("gms"), MediaKind::Model, ViewerClass::ThreeD, ValidityTest::None},
};

// The course also disguises the data folders' names; no file format.
constexpr struct { QLatin1String code; QLatin1String decoded; } FolderCodes[] = {
    {QLatin1String("data1"), QLatin1String("animation")},  {QLatin1String("data2"), QLatin1String("article")},
    {QLatin1String("data3"), QLatin1String("biography")},  {QLatin1String("data4"), QLatin1String("description")},
    {QLatin1String("data5"), QLatin1String("geomap")},     {QLatin1String("data6"), QLatin1String("interact")},
    {QLatin1String("data7"), QLatin1String("interest")},   {QLatin1String("data8"), QLatin1String("lab")},
    {QLatin1String("data9"), QLatin1String("photo")},      {QLatin1String("data10"), QLatin1String("picture")},
    {QLatin1String("data11"), QLatin1String("slide")},     {QLatin1String("data12"), QLatin1String("table")},
    {QLatin1String("data13"), QLatin1String("test")},      {QLatin1String("data14"), QLatin1String("video")},
    {QLatin1String("data15"), QLatin1String("vocab")},     {QLatin1String("data16"), QLatin1String("wpage")},
    {QLatin1String("data17"), QLatin1String("xrestomatia")},
};

} // namespace

const MediaFormat *formatOfReal(const QString &realExtension)
{
    // The real extensions are distinct, so the first match is the only one.
    for (const MediaFormat &format : Formats)
        if (realExtension == format.real)
            return &format;
    return nullptr;
}

MediaKind kindOf(const QString &realExtension)
{
    const MediaFormat *format = formatOfReal(realExtension);
    // kindName turns the result into report text; Unknown reaches the "unknown" text after the
    // switch.
    return format ? format->kind : MediaKind::Unknown;
}

QString kindName(MediaKind kind)
{
    // Literals, so that a thousand reports share their text.
    switch (kind) {
    case MediaKind::Flash:
        return QStringLiteral("flash");
    case MediaKind::Picture:
        return QStringLiteral("picture");
    case MediaKind::Video:
        return QStringLiteral("video");
    case MediaKind::Model:
        return QStringLiteral("model");
    case MediaKind::Document:
        return QStringLiteral("document");
    case MediaKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<ViewerClass> viewerFor(const QString &realExtension, const QString &mediaType)
{
    // Only an exact "vocab" type changes the choice; other types take the table's viewer.
    const bool vocab = mediaType == QLatin1String("vocab");
    const MediaFormat *format = formatOfReal(realExtension);
    const std::optional<ViewerClass> viewer = format ? format->viewer : std::nullopt;
    // Flash movies and extensions with no viewer become Figure in the vocabulary. "doc" and "xyz"
    // give Figure, while "jpg" stays Picture and "avi" stays Video.
    if (vocab && (!viewer || viewer == ViewerClass::SwfDocument))
        return ViewerClass::Figure;
    return viewer;
}

ValidityTest validityTest(const QString &realExtension)
{
    const MediaFormat *format = formatOfReal(realExtension);
    return format ? format->test : ValidityTest::None;
}

QString ExtractCodeExtension(const QString &fileName)
{
    // The first dot decides: "a.b.dfg" gives "b.dfg", which DecodeExtension does not match, so
    // realExtensionOf returns "b.dfg" unchanged.
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

QString storedExtension(const QString &fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString lastExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf gives -1 for an absent separator, so max still finds whichever of the two comes
    // last.
    const qsizetype separator =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // A dot only in a folder name is no extension. In "dir.x/file" the dot at 3 lies before the
    // separator at 5, so the result is empty.
    if (dot < 0 || dot < separator)
        return QString();
    return fileName.mid(dot + 1);
}

QString DecodeExtension(const QString &code)
{
    for (const MediaFormat &format : Formats)
        if (code == format.disguised)
            return format.real;
    // Only tried when no format matched; the folder codes share no text with the disguised
    // extensions.
    for (const auto &folder : FolderCodes)
        if (code == folder.code)
            return folder.decoded;
    return code;
}

QString realExtensionOf(const QString &fileName)
{
    return DecodeExtension(ExtractCodeExtension(fileName));
}

QString disguisedExtension(const QString &realExtension)
{
    const MediaFormat *format = formatOfReal(realExtension);
    return format ? QString(format->disguised) : realExtension;
}

} // namespace velorix

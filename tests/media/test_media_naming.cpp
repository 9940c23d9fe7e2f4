/*
 * Tests how stored file names become real extensions. ExtractCodeExtension takes everything after
 * the first dot and answers the whole name when there is no dot. storedExtension follows it but
 * answers empty without a dot, and lastExtension takes the last dot outside folder names.
 * DecodeExtension and disguisedExtension map between stored and real extensions, and
 * realExtensionOf decodes the code extension of a name. The last test checks, for each real
 * extension and type, the media kind, the viewer class chosen and the validity test, all matched
 * exactly and case-sensitively.
 */
#include "MediaNaming.h"

#include <gtest/gtest.h>

using namespace velorix;

namespace {

// Prints a viewer class as its number, or "none" when absent, so that optional viewers compare and
// show in failure messages without a printer for ViewerClass.
std::string describe(std::optional<ViewerClass> viewer)
{
    return viewer ? std::to_string(int(*viewer)) : std::string("none");
}

} // namespace

TEST(CodeNames, ExtensionsDecode)
{
    // Each row traces a name through ExtractCodeExtension and then DecodeExtension; for example
    // "lesson1.dfg" gives "dfg" and then "swf".
    const struct { const char *file; const char *code; const char *decoded; } cases[] = {
        {"lesson1.dfg", "dfg", "swf"},
        {"a.b.dfg", "b.dfg", "b.dfg"},
        {"photo.vcx", "vcx", "jpg"},
        {"clip.rte", "rte", "avi"},
        {"text.uyt", "uyt", "doc"},
        {"x.data1", "data1", "animation"},
        {"x.data10", "data10", "picture"},
        {"x.data17", "data17", "xrestomatia"},
        {"model.gms", "gms", "gms"},
        {"UPPER.DFG", "DFG", "DFG"},
        {"noextension", "noextension", "noextension"},
        {"trailing.", "", ""},
    };
    for (const auto &c : cases) {
        const QString code = ExtractCodeExtension(QString::fromUtf8(c.file));
        EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.file;
        // A code that is not in the table decodes to itself. "a.b.dfg" keeps "b.dfg" because the
        // code holds everything after the first dot, "DFG" keeps itself because matching is
        // case-sensitive, and "trailing." gives empty both times.
        EXPECT_EQ(DecodeExtension(code), QString::fromUtf8(c.decoded)) << c.file;
    }
}

// The course's names by the first dot, other names by the last; the player
// set alone keeps a name without a dot whole.
TEST(NamingRules, FirstDotLastDotAndNoDot)
{
    // One name per row with the answer of each of the four functions; they differ most on names
    // with no dot, several dots or a dot in a folder.
    const struct
    {
        const char *name;
        const char *code;    // ExtractCodeExtension
        const char *stored;  // storedExtension
        const char *last;    // lastExtension
        const char *real;    // realExtensionOf
    } cases[] = {
        {"a.b.jpg", "b.jpg", "b.jpg", "jpg", "b.jpg"},
        {"a.b.dfg", "b.dfg", "b.dfg", "dfg", "b.dfg"},
        {"lesson.dfg", "dfg", "dfg", "dfg", "swf"},
        {"Photo.JPG", "JPG", "JPG", "JPG", "JPG"},
        {"LESSON.DFG", "DFG", "DFG", "DFG", "DFG"},
        {"Lesson.Dfg", "Dfg", "Dfg", "Dfg", "Dfg"},
        {"noext", "noext", "", "", "noext"},
        {"dfg", "dfg", "", "", "swf"},
        {".hidden", "hidden", "hidden", "hidden", "hidden"},
        {".vcx", "vcx", "vcx", "vcx", "jpg"},
        {"trailing.", "", "", "", ""},
        {"Урок.Карта.vcx", "Карта.vcx", "Карта.vcx", "vcx", "Карта.vcx"},
        {"notes.docx", "docx", "docx", "docx", "docx"},
        // A dot in a folder's name is no extension to the last-dot rule.
        {"v1.2/clip", "2/clip", "2/clip", "", "2/clip"},
        {"v1.2\\clip", "2\\clip", "2\\clip", "", "2\\clip"},
        {"v1.2\\clip.rte", "2\\clip.rte", "2\\clip.rte", "rte", "2\\clip.rte"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ExtractCodeExtension(name), QString::fromUtf8(c.code));
        // storedExtension answers empty for a name without a dot, where ExtractCodeExtension
        // answers the whole name, as "noext" shows.
        EXPECT_EQ(storedExtension(name), QString::fromUtf8(c.stored));
        // lastExtension ignores a dot that is followed by a separator of either kind, so
        // "v1.2/clip" has none while "v1.2\clip.rte" has "rte".
        EXPECT_EQ(lastExtension(name), QString::fromUtf8(c.last));
        // Only a whole code found in the table is decoded: "lesson.dfg" and the bare "dfg" give
        // "swf", while "a.b.dfg" and "LESSON.DFG" stay as they are.
        EXPECT_EQ(realExtensionOf(name), QString::fromUtf8(c.real));
    }
}

TEST(NamingRules, DisguisedExtensions)
{
    // Pairs of real and stored extensions; "gms" maps to itself in both directions.
    const struct { const char *real; const char *stored; } table[] = {
        {"swf", "dfg"}, {"jpg", "vcx"}, {"avi", "rte"}, {"doc", "uyt"}, {"gms", "gms"},
    };
    for (const auto &row : table) {
        // The mapping must hold both ways, so each disguised extension decodes back to its real
        // one.
        EXPECT_EQ(disguisedExtension(QLatin1String(row.real)), QLatin1String(row.stored)) << row.real;
        EXPECT_EQ(DecodeExtension(QLatin1String(row.stored)), QLatin1String(row.real)) << row.stored;
    }
    // No other name, and none in other case.
    for (const char *other : {"SWF", "txt", "animation", "", "dfg"})
        EXPECT_EQ(disguisedExtension(QLatin1String(other)), QLatin1String(other)) << other;
}

// What a real extension is, which viewer opens it in a type, and how the
// decoder tests it; exact and case-sensitive throughout.
TEST(NamingRules, KindViewerAndTestOfEachFormat)
{
    // One row per real extension and type, including wrong case and a stored extension used as a
    // real one; all of those fall to Unknown.
    const struct
    {
        const char *real;
        const char *type;
        const char *kind;
        std::optional<ViewerClass> viewer;
        ValidityTest test;
    } cases[] = {
        {"swf", "animation", "flash", ViewerClass::SwfDocument, ValidityTest::Movie},
        {"swf", "vocab", "flash", ViewerClass::Figure, ValidityTest::Movie},
        {"jpg", "photo", "picture", ViewerClass::Picture, ValidityTest::Picture},
        {"jpg", "vocab", "picture", ViewerClass::Picture, ValidityTest::Picture},
        {"avi", "video", "video", ViewerClass::Video, ValidityTest::Never},
        {"avi", "vocab", "video", ViewerClass::Video, ValidityTest::Never},
        {"gms", "interact", "model", ViewerClass::ThreeD, ValidityTest::None},
        {"doc", "table", "document", std::nullopt, ValidityTest::None},
        {"doc", "vocab", "document", ViewerClass::Figure, ValidityTest::None},
        {"txt", "vocab", "unknown", ViewerClass::Figure, ValidityTest::None},
        {"txt", "animation", "unknown", std::nullopt, ValidityTest::None},
        {"SWF", "animation", "unknown", std::nullopt, ValidityTest::None},
        {"Jpg", "photo", "unknown", std::nullopt, ValidityTest::None},
        {"dfg", "animation", "unknown", std::nullopt, ValidityTest::None},
        {"swf", "Vocab", "flash", ViewerClass::SwfDocument, ValidityTest::Movie},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.real) + " in " + c.type);
        const QString real = QString::fromLatin1(c.real);
        EXPECT_EQ(kindName(kindOf(real)), QString::fromLatin1(c.kind));
        // The viewer depends on the type as well. "swf" opens in Figure under "vocab" but in
        // SwfDocument under "animation", and "doc" has a viewer only under "vocab". "Vocab" in
        // other case gets the answer a type other than vocab gets.
        EXPECT_EQ(describe(viewerFor(real, QString::fromLatin1(c.type))), describe(c.viewer));
        // The enums are compared as int so that a mismatch prints without a printer for
        // ValidityTest.
        EXPECT_EQ(int(validityTest(real)), int(c.test));
        const MediaFormat *format = formatOfReal(real);
        // formatOfReal finds a row exactly when kindOf knows the extension, and the row's real
        // name is the one looked up.
        EXPECT_EQ(format != nullptr, kindOf(real) != MediaKind::Unknown);
        if (format)
            EXPECT_EQ(QString(format->real), real);
    }
}

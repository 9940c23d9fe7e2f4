/*
 * Tests the media catalogue and the string pairs it rests on. TAssocStringArray keeps pairs in
 * insertion order and answers the value of the first exact key. TMediaObjects maps each type code
 * to a folder, a title and printable and savable flags, and maps a title back to its code.
 * CheckMovie is driven through a table of generated files, each written into its own temporary
 * folder beside the answer it must give. The movie bytes come from SwfMovies and SwfWriter, so the
 * cases can vary compression, script version, frame count, length and header.
 */
#include "uAssocArray.h"
#include "uMediaTypes.h"

#include "SwfMovie.h"
#include "SwfMovies.h"
#include "SwfWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using velorix::TAssocStringArray;
using velorix::TMediaObjects;

namespace {

TEST(TAssocStringArray, KeepsPairsInOrderAndFindsTheFirstExactKey)
{
    // An empty array counts zero and answers an empty QString for any key, so a missing key looks
    // the same as a key whose value is empty.
    TAssocStringArray array;
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.Get(QStringLiteral("a")), QString());

    array.Add(QStringLiteral("a"), QStringLiteral("first"));
    array.Add(QStringLiteral("b"), QStringLiteral("second"));
    // A second "a" is appended and does not replace the first, which is why Get still answers
    // "first" below.
    array.Add(QStringLiteral("a"), QStringLiteral("again"));
    // The empty QString is a key like any other and is found by exact match.
    array.Add(QString(), QStringLiteral("empty key"));
    EXPECT_EQ(array.count(), 4); // duplicates are kept, never merged

    EXPECT_EQ(array.Get(QStringLiteral("a")), QStringLiteral("first"));
    EXPECT_EQ(array.Get(QStringLiteral("b")), QStringLiteral("second"));
    EXPECT_EQ(array.Get(QString()), QStringLiteral("empty key"));
    EXPECT_EQ(array.Get(QStringLiteral("A")), QString());      // case-sensitive
    EXPECT_EQ(array.Get(QStringLiteral("first")), QString());  // values are not keys
    EXPECT_EQ(array.Get(QStringLiteral("a ")), QString());     // exact, no trimming
}

// The rows whose answers the commands and viewers rely on: each flag
// combination, a title of two words, a title with a hyphen, and a title that
// is not the type's translation.
TEST(TMediaObjects, LookupsAgreeForTheRowsThatDifferMost)
{
    struct Row
    {
        const char *type;
        const char *title; // UTF-8; compared byte for byte
        bool printable;
        bool savable;
    };
    const Row rows[] = {
        {"photo", "Фотография", true, true},
        {"animation", "Анимация", false, false},
        {"slide", "Слайд-шоу", false, true},
        {"interact", "Модель", false, true},
        {"interest", "Это интересно", true, true},
        {"geomap", "Карта", true, true},
    };
    // One catalogue serves every row, and the lookups are called on a const object.
    const TMediaObjects catalogue;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        const QString type = QString::fromLatin1(row.type);
        // The folder is built from the type code itself, with backslashes on both sides: "photo"
        // gives data\photo\.
        EXPECT_EQ(catalogue.TypeFolder(type), QStringLiteral("data\\") + type + QStringLiteral("\\"));
        // Titles are compared as UTF-8 bytes, so a stray space or a differently composed letter
        // fails the row.
        EXPECT_EQ(catalogue.TypeTitle(type).toUtf8(), QByteArray(row.title));
        // The reverse lookup must give back the code for each title, including the hyphenated one
        // and the one of two words.
        EXPECT_EQ(catalogue.TitleToType(QString::fromUtf8(row.title)), type);
        EXPECT_EQ(catalogue.IsPrintable(type), row.printable);
        EXPECT_EQ(catalogue.IsSavable(type), row.savable);
    }
}

TEST(TMediaObjects, UnknownKeysAnswerEmptyOrFalse)
{
    const TMediaObjects catalogue;
    // Case variants, a leading space, a code absent from the catalogue and the empty string must
    // all miss.
    for (const QString &unknown : {QStringLiteral("Photo"), QStringLiteral("PHOTO"), QStringLiteral(" photo"),
                                   QStringLiteral("article"), QString()}) {
        SCOPED_TRACE(unknown.toStdString());
        EXPECT_EQ(catalogue.TypeTitle(unknown), QString());
        // Never empty: the folder code is empty and a second "\" follows.
        EXPECT_EQ(catalogue.TypeFolder(unknown), QStringLiteral("data\\\\"));
        EXPECT_FALSE(catalogue.IsPrintable(unknown));
        EXPECT_FALSE(catalogue.IsSavable(unknown));
    }
    EXPECT_EQ(catalogue.TitleToType(QStringLiteral("фотография")), QString()); // case-sensitive
    EXPECT_EQ(catalogue.TitleToType(QStringLiteral("photo")), QString());      // a type is not a title
    // Two spaces between the words miss, so titles are not normalised for whitespace.
    EXPECT_EQ(catalogue.TitleToType(QStringLiteral("Это  интересно")), QString());
}

// A one-frame movie that sends an fsCommand. None, Zlib and Lzma produce the three header forms
// that the case names call Fws, Cws and Zws.
QByteArray oneFrame(SwfCompression compression)
{
    return SwfMovies::fsCommandMovie(QStringLiteral("app_exit"), QString(), compression);
}

// A one-frame movie whose file attributes declare ActionScript 3, compressed with zlib; CheckMovie
// must accept it like the others.
QByteArray avm2OneFrame()
{
    SwfWriter writer(10);
    writer.setFileAttributes(SwfFileAttribute::ActionScript3);
    writer.showFrame();
    return writer.toByteArray(SwfCompression::Zlib);
}

// It has a header and a background colour but shows no frame, so CheckMovie must refuse it.
QByteArray zeroFrames()
{
    SwfWriter writer;
    writer.setBackgroundColor(0);
    return writer.toByteArray();
}

// One CheckMovie case: the gtest name, a generator for the file's bytes, and the answer expected.
struct MovieFileCase
{
    const char *name;
    std::function<QByteArray()> content; ///< null: no file is made
    bool expected;
};

// Test names carry the case; print just that in failure messages.
void PrintTo(const MovieFileCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each row becomes its own test, named by its first field. The null generator writes nothing, so
// that path does not exist.
const MovieFileCase MovieFileCases[] = {
    {"MissingFile", nullptr, false},
    {"FwsOneFrame", [] { return oneFrame(SwfCompression::None); }, true},
    {"CwsOneFrame", [] { return oneFrame(SwfCompression::Zlib); }, true},
    {"ZwsOneFrame", [] { return oneFrame(SwfCompression::Lzma); }, true},
    {"Avm2OneFrame", avm2OneFrame, true},
    {"EchoTwoFrames", [] { return SwfMovies::echoMovie(); }, true},
    {"ZeroFrames", zeroFrames, false},
    {"Truncated", [] { return oneFrame(SwfCompression::Zlib).chopped(12); }, false},
    {"NotAMovie", [] { return QByteArray("<html>course</html>"); }, false},
    {"EmptyFile", [] { return QByteArray(); }, false},
};

// An empty fixture, because the parameter alone carries the case.
class TMediaObjectsCheckMovie : public ::testing::TestWithParam<MovieFileCase>
{
};

TEST_P(TMediaObjectsCheckMovie, AcceptsOnlyExistingSoundMoviesWithFrames)
{
    // A fresh temporary folder for each case, so a file left by one case never answers another.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("start.swf"));
    if (GetParam().content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content());
    }
    // QFile closes when it leaves the if-block above, so the bytes are on disk before CheckMovie
    // reads the path.
    EXPECT_EQ(TMediaObjects().CheckMovie(path), GetParam().expected);
}

// gtest needs alphanumeric names, and every row name is one.
INSTANTIATE_TEST_SUITE_P(Files, TMediaObjectsCheckMovie, ::testing::ValuesIn(MovieFileCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TMediaObjects, CheckMovieTakesWindowsSeparatorsAndRefusesFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data/animation")));
    QFile file(dir.filePath(QStringLiteral("data/animation/a.swf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(oneFrame(SwfCompression::Zlib));
    file.close();

    const TMediaObjects catalogue;
    // Mixes separators: the temporary folder in native form, then the backslashed folder that
    // TypeFolder answers, as in <tmp>\data\animation\a.swf. CheckMovie must still find the file
    // written above.
    const QString windowsPath = dir.path() + QStringLiteral("\\") + catalogue.TypeFolder(QStringLiteral("animation"))
                                + QStringLiteral("a.swf");
    EXPECT_TRUE(catalogue.CheckMovie(windowsPath));
    // A folder that exists is refused, and so is the empty path.
    EXPECT_FALSE(catalogue.CheckMovie(dir.filePath(QStringLiteral("data/animation"))));
    EXPECT_FALSE(catalogue.CheckMovie(QString()));
}

} // namespace

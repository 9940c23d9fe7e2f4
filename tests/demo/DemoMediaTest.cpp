// The demo media the build makes: sound movies of the size their viewer
// expects, stored as the shell's media list names them, scrambled where a
// course would scramble them, with their companion documents.
#include "CompanionDocument.h"
#include "DemoPictures.h"

#include <MediaNaming.h>
#include <SwfReader.h>
#include <uDecryptor.h>
#include <uMediaTypes.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velorix;

namespace {

// Paths the build passes in as preprocessor definitions: the built data tree, the compiled movies,
// the movies' sources and the shell's sources.
const QString kData = QStringLiteral(VELORIX_DEMO_DATA);
const QString kMovies = QStringLiteral(VELORIX_DEMO_MOVIES);
const QString kMediaSources = QStringLiteral(VELORIX_DEMO_MEDIA_SOURCES);
const QString kShellSources = QStringLiteral(VELORIX_DEMO_SHELL_SOURCES);

// Returns an empty array when the file cannot be opened, so callers test isEmpty() to catch a
// missing file. An existing empty file gives the same result.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The four string arguments of one MediaItem construction in the shell source, kept in argument
// order.
struct ListedItem {
    QString fileName, type, objectName, caption;
};

// The entries of the shell's media list, read from its source.
QList<ListedItem> shellMediaList()
{
    // If the shell source cannot be read, the text is empty and the list comes back empty. The
    // media-list test asserts against that case.
    const QString source = QString::fromUtf8(readFile(kShellSources + QStringLiteral("/DemoMedia.hx")));
    // Only calls whose four arguments are all double-quoted literals without inner quotes match,
    // and any other form of the call is not listed. The pattern is static, so it is compiled once.
    static const QRegularExpression item(
        QStringLiteral(R"re(new\s+MediaItem\(\s*"([^"]*)"\s*,\s*"([^"]*)"\s*,\s*"([^"]*)"\s*,\s*"([^"]*)"\s*\))re"));
    QList<ListedItem> items;
    for (auto it = item.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        // Captures 1 to 4 map to fileName, type, objectName and caption, in argument order.
        items.append({m.captured(1), m.captured(2), m.captured(3), m.captured(4)});
    }
    return items;
}

// What the build's media.list names, as "<type>/<file>".
QStringList builtMediaList()
{
    // Empty pieces are skipped, so a trailing newline adds no empty entry.
    return QString::fromUtf8(readFile(kData + QStringLiteral("/media.list"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The companion rule of the viewers: the file name without its last three
// characters, then "doc".
QString companionOf(const QString &fileName)
{
    // For example, "density.dfg" loses "dfg" to give "density.", then becomes "density.doc".
    return fileName.left(fileName.size() - 3) + QStringLiteral("doc");
}

// Each case compares the file stored under data/ with the compiled movie of the same content and
// checks the movie's header.
TEST(DemoMedia, MoviesHaveTheirViewersStageSizeAndAreStoredAsACourseStoresThem)
{
    // width and height are in pixels. scrambled means the stored bytes are not the movie as
    // compiled.
    const struct {
        const char *stored; // below data/
        const char *movie;  // the compiled movie
        int width, height;
        bool scrambled;
    } cases[] = {
        {"animation/pendulum.dfg", "Pendulum", 800, 563, true},
        {"video/wave.dfg", "Wave", 640, 480, false},
        {"reference/units.dfg", "Units", 720, 540, false},
        {"table/density.dfg", "Density", 800, 563, false},
        // The figure viewer's window and mask are 800 × 563.
        {"vocab/conduction.dfg", "Conduction", 800, 563, true},
    };
    // One reader is reused for every case.
    const SwfReader reader;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString path = kData + QLatin1Char('/') + QLatin1String(c.stored);
        const QByteArray stored = readFile(path);
        const QByteArray movie = readFile(kMovies + QLatin1Char('/') + QLatin1String(c.movie) + QStringLiteral(".swf"));
        // An ASSERT here returns from the whole test, so a missing file ends the remaining cases
        // too. Without it, two empty arrays would pass the equality checks below.
        ASSERT_FALSE(stored.isEmpty());
        ASSERT_FALSE(movie.isEmpty());

        // As stored it is a movie exactly when it is not scrambled.
        EXPECT_EQ(reader.inspect(stored).isValid(), !c.scrambled);
        EXPECT_EQ(stored == movie, !c.scrambled);

        // The host's decoder gives back the movie either way.
        TDecryptor decryptor;
        // The decoder is given the stored path and the expected kind "swf". A null result is a
        // failure, explained by errorString().
        const std::unique_ptr<QBuffer> decoded = decryptor.Decode(path, QByteArray(), QStringLiteral("swf"));
        ASSERT_TRUE(decoded) << decryptor.errorString().toStdString();
        // Decoding must yield the compiled bytes exactly, whether the file was stored plain or
        // scrambled.
        EXPECT_EQ(decoded->data(), movie);

        const SwfInfo info = reader.inspect(decoded->data());
        ASSERT_TRUE(info.isValid()) << info.errorString().toStdString();
        EXPECT_EQ(info.version(), 10);
        EXPECT_TRUE(info.isActionScript3());
        // The frame rect is in twips, 20 to a pixel. For example, 800 × 563 pixels becomes 16000 ×
        // 11260.
        EXPECT_EQ(info.frameRect(), QRect(0, 0, c.width * 20, c.height * 20));
        EXPECT_GE(info.frameCount(), 1);
        EXPECT_TRUE(info.isComplete());
    }
}

// Builds the set of files media.list should name from the shell's own list, then requires the two
// to match in both directions.
TEST(DemoMedia, EveryListedObjectIsBuiltWithItsCompanionAndNothingElse)
{
    const QList<ListedItem> items = shellMediaList();
    ASSERT_FALSE(items.isEmpty()) << "no MediaItem found in DemoMedia.hx";
    const QStringList built = builtMediaList();
    // Consulted only through IsSavable(type), which decides whether a non-picture item needs an
    // RTF companion.
    const TMediaObjects catalogue;

    QSet<QString> expected;
    for (const ListedItem &item : items) {
        SCOPED_TRACE(item.fileName.toStdString());
        const QString entry = item.type + QLatin1Char('/') + item.fileName;
        expected.insert(entry);
        EXPECT_TRUE(QFile::exists(kData + QLatin1Char('/') + entry));
        // The kind the host gives the file: the extension code taken from the name, then decoded.
        // Comparisons below use this, not the stored extension.
        const QString real = velorix::DecodeExtension(velorix::ExtractCodeExtension(item.fileName));
        // A 3D model is stored under its own extension and has no companion.
        if (real == QLatin1String("gms"))
            continue;
        // Every other demo medium is a Flash movie, a picture or an AVI video
        // under a name the host decodes to its kind.
        EXPECT_TRUE(real == QLatin1String("swf") || real == QLatin1String("jpg") || real == QLatin1String("avi"))
            << real.toStdString();
        // An AVI file is a RIFF container whose form type, at bytes 8 to 11, is "AVI ".
        if (real == QLatin1String("avi")) {
            const QByteArray video = readFile(kData + QLatin1Char('/') + entry);
            EXPECT_TRUE(video.startsWith("RIFF") && video.mid(8, 4) == "AVI ");
        }
        // Because of the else-if, a picture never gets a .doc companion, even if its type is
        // savable.
        if (real == QLatin1String("jpg")) {
            // A picture's companion is the picture under its real extension.
            const QString companion = item.type + QLatin1Char('/') + item.fileName.left(item.fileName.size() - 3)
                                      + QStringLiteral("jpg");
            expected.insert(companion);
            TDecryptor decryptor;
            // The companion must decode as a picture, not merely exist.
            EXPECT_TRUE(decryptor.Decode(kData + QLatin1Char('/') + companion, QByteArray(), QStringLiteral("jpg")))
                << "companion " << companion.toStdString();
        } else if (catalogue.IsSavable(item.type)) {
            const QString companion = item.type + QLatin1Char('/') + companionOf(item.fileName);
            expected.insert(companion);
            // "{\rtf1" is the opening every RTF document starts with.
            EXPECT_TRUE(readFile(kData + QLatin1Char('/') + companion).startsWith("{\\rtf1")) << "companion " << companion.toStdString();
        }
    }
    // The set merges repeated lines, so a size difference between list and set shows that a file
    // is named twice.
    const QSet<QString> builtSet(built.begin(), built.end());
    EXPECT_EQ(built.size(), builtSet.size()) << "media.list names a file twice";
    // Set equality catches both a missing file and an extra one.
    EXPECT_EQ(builtSet, expected) << "media.list: " << built.join(QLatin1Char(' ')).toStdString();

    // One object of each kind of Flash viewer the host has.
    QSet<QString> types;
    // Counts kinds, not items: several items of one type satisfy a single check below.
    for (const ListedItem &item : items)
        types.insert(item.type);
    for (const char *type : {"animation", "video", "reference", "table", "vocab"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
}

// Each stored picture must decode to the generator's bytes for its kind, and its JPEG frame header
// must hold the expected size.
TEST(DemoMedia, PicturesHaveTheirSizesAndAreStoredAsACourseStoresThem)
{
    const struct {
        const char *stored; // below data/
        const char *kind;
        int width, height;
        bool scrambled;
    } cases[] = {
        {"picture/stand.jpg", "drawing", 640, 480, false},
        {"geomap/relief.jpg", "map", 6000, 4000, false},
        {"photo/mountains.jpg", "panorama", 16384, 512, false},
        {"photo/lighthouse.vcx", "photo", 3000, 2000, true},
        {"vocab/heating.jpg", "vocab", 800, 600, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString path = kData + QLatin1Char('/') + QLatin1String(c.stored);
        const QByteArray stored = readFile(path);
        ASSERT_FALSE(stored.isEmpty());
        // Plain pictures are stored as JPEG bytes; scrambled ones are not recognised as JPEG.
        EXPECT_EQ(TDecryptor::IsJpg(stored), !c.scrambled);

        TDecryptor decryptor;
        const std::unique_ptr<QBuffer> decoded = decryptor.Decode(path, QByteArray(), QStringLiteral("jpg"));
        ASSERT_TRUE(decoded) << decryptor.errorString().toStdString();
        // Equality with demoPicture ties the stored file to the generator of that kind, whatever
        // extension it has.
        EXPECT_EQ(decoded->data(), velorix::demo::demoPicture(QLatin1String(c.kind)));
        // The frame header: FF C0 (baseline) or FF C2 (progressive), then
        // length, precision, height and width.
        const QByteArray data = decoded->data();
        // Only the map picture is progressive, so only it is searched for the FF C2 marker.
        const bool progressive = QLatin1String(c.kind) == QLatin1String("map");
        // Finds the first such marker. It cannot be at 0, where the file's start marker sits,
        // hence the > 0 check.
        const qsizetype frame = data.indexOf(progressive ? "\xFF\xC2" : "\xFF\xC0");
        ASSERT_GT(frame, 0);
        // After the 2 marker bytes, 2 length bytes and 1 precision byte, the height is big-endian
        // at offsets 5 and 6, and the width at 7 and 8. For example, 4000 is stored as 0x0F 0xA0.
        EXPECT_EQ(uchar(data.at(frame + 5)) << 8 | uchar(data.at(frame + 6)), c.height);
        EXPECT_EQ(uchar(data.at(frame + 7)) << 8 | uchar(data.at(frame + 8)), c.width);
    }
}

// The fscommand names and "open_file" arguments a movie's source sends.
struct Sent {
    // Every distinct first argument of a send call. openArguments keeps the second argument of
    // each "open_file" call in order, as an empty string when it is absent.
    QSet<QString> commands;
    QStringList openArguments;
};

Sent sentBy(const QString &movie)
{
    const QString source = QString::fromUtf8(readFile(kMediaSources + QLatin1Char('/') + movie + QStringLiteral(".hx")));
    // \b stops matches inside longer names such as "resend(" but allows "x.send(". Calls whose
    // arguments are not string literals are not seen.
    static const QRegularExpression send(QStringLiteral(R"re(\bsend\(\s*"([^"]*)"\s*(?:,\s*"([^"]*)")?)re"));
    Sent sent;
    for (auto it = send.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        sent.commands.insert(m.captured(1));
        if (m.captured(1) == QLatin1String("open_file"))
            sent.openArguments.append(m.captured(2));
    }
    return sent;
}

// The set of commands each movie sends must equal exactly what its viewer answers. An empty set
// means the movie must send nothing.
TEST(DemoMedia, MoviesSendOnlyWhatTheirViewerAnswers)
{
    // Commands compare exactly in the viewers; a misspelt one does nothing.
    const auto set = [](std::initializer_list<const char *> names) {
        QSet<QString> s;
        for (const char *n : names)
            s.insert(QLatin1String(n));
        return s;
    };
    const struct {
        const char *movie;
        QSet<QString> commands;
    } cases[] = {
        {"Density", set({"save_personal", "save_other", "open_file"})},
        {"Conduction", set({"app_exit", "print", "save_file", "save_other"})},
        {"Pendulum", {}},
        {"Wave", {}},
        {"Units", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sentBy(QLatin1String(c.movie)).commands, c.commands) << c.movie;

    // The document opens another object of the shell's list, by the same words.
    const QStringList arguments = sentBy(QStringLiteral("Density")).openArguments;
    ASSERT_EQ(arguments.size(), 1);
    bool listed = false;
    for (const ListedItem &item : shellMediaList())
        listed = listed || arguments.first() == item.fileName + ' ' + item.type + ' ' + item.objectName;
    EXPECT_TRUE(listed) << arguments.first().toStdString();
}

TEST(DemoMedia, MoviesCarryThePrintAddressAndTheirCallbacks)
{
    // The host prints what a printable movie asks for at this address (from
    // its button or on print_mode); the callbacks answer the viewer's calls.
    const struct {
        const char *movie;
        bool printable;
    } cases[] = {
        {"Pendulum", false}, {"Wave", false}, {"Units", true}, {"Density", true}, {"Conduction", true},
    };
    for (const auto &c : cases) {
        // A fresh reader for each movie. The checks look for plain text in the movie's body bytes.
        const SwfMovie m = SwfReader().readFile(kMovies + QLatin1Char('/') + QLatin1String(c.movie) + QStringLiteral(".swf"));
        ASSERT_TRUE(m.info.isValid()) << c.movie;
        // Every movie must carry both callback names, printable or not.
        for (const char *text : {"GetVariable", "SetVariable"})
            EXPECT_TRUE(m.body.contains(text)) << c.movie << ": " << text;
        if (c.printable) {
            // Only printable movies must also carry the print target, the level name and
            // print_mode.
            for (const char *text : {"print:#bframe", "_level0", "print_mode"})
                EXPECT_TRUE(m.body.contains(text)) << c.movie << ": " << text;
        }
    }
}

TEST(CompanionDocument, EscapesEveryCharacterOutsidePrintableAscii)
{
    const struct {
        QString text;
        QByteArray rtf;
    } cases[] = {
        {QStringLiteral("Dichte 2,7"), "Dichte 2,7"},
        {QStringLiteral("a\\b{c}"), "a\\\\b\\{c\\}"},
        {QStringLiteral("Жар"), "\\u1046?\\u1072?\\u1088?"},
        {QStringLiteral("кг/м³"), "\\u1082?\\u1075?/\\u1084?\\u179?"},
        // Above 0x7FFF the escape is a negative 16-bit number.
        {QString(QChar(0xFB01)), "\\u-1279?"},
        {QStringLiteral("a\tb"), "a\\u9?b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(velorix::demo::rtfText(c.text), c.rtf) << c.text.toStdString();
}

TEST(CompanionDocument, WritesTitleParagraphsAndTables)
{
    const QString source = QStringLiteral(
        "# Плотность\n"
        "\n"
        "Первая строка\n"
        "вторая строка.\n"
        "| Вещество | ρ |\n"
        "| Вода | 1000 |\n"
        "Ниже таблицы.\n");
    // The source has a title, a two-line paragraph, a two-row table and a line after it.
    const QByteArray rtf = velorix::demo::companionRtf(source);

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(rtf.trimmed().endsWith('}'));
    // Counts brace depth while skipping the byte after each backslash, so the escaped "\{" and
    // "\}" do not count. Any byte with its high bit set marks the output as not ASCII.
    int depth = 0;
    bool balanced = true;
    for (int i = 0; i < rtf.size(); ++i) {
        const char ch = rtf.at(i);
        if (ch < 0)
            balanced = false; // not ASCII
        if (ch == '\\')
            ++i;
        else if (ch == '{')
            ++depth;
        else if (ch == '}' && --depth < 0)
            balanced = false;
    }
    EXPECT_TRUE(balanced && depth == 0) << rtf.toStdString();

    // \fs counts half-points, so the title is bold at 16 points.
    const QByteArray title = "{\\b\\fs32 " + velorix::demo::rtfText(QStringLiteral("Плотность")) + "}";
    EXPECT_TRUE(rtf.contains(title));
    // Lines of one block are one paragraph; a table ends it.
    EXPECT_TRUE(rtf.contains(velorix::demo::rtfText(QStringLiteral("Первая строка вторая строка.")) + "\\par"));
    // Two rows give two \row, four cells and one \cellx9360 per row.
    EXPECT_EQ(rtf.count("\\row"), 2);
    EXPECT_EQ(rtf.count("\\cell\n"), 4);
    EXPECT_EQ(rtf.count("\\cellx9360"), 2);
    // The header row is bold, the body row is not.
    EXPECT_TRUE(rtf.contains("{\\b " + velorix::demo::rtfText(QStringLiteral("Вещество")) + "}\\cell"));
    EXPECT_TRUE(rtf.contains(" " + velorix::demo::rtfText(QStringLiteral("Вода")) + "\\cell"));
    // The line after the table must follow the table's last \row.
    const int tableEnd = rtf.lastIndexOf("\\row");
    EXPECT_GT(rtf.indexOf(velorix::demo::rtfText(QStringLiteral("Ниже таблицы."))), tableEnd);
}

// Each built .doc must equal, byte for byte, what companionRtf makes from its source text today.
TEST(CompanionDocument, BuiltDocumentsAreMadeFromTheirTexts)
{
    const struct {
        const char *stored;
        const char *text;
    } cases[] = {
        {"table/density.doc", "density.txt"},
        {"reference/units.doc", "units.txt"},
        {"vocab/conduction.doc", "conduction.txt"},
    };
    for (const auto &c : cases) {
        const QByteArray text = readFile(kMediaSources + QStringLiteral("/texts/") + QLatin1String(c.text));
        ASSERT_FALSE(text.isEmpty()) << c.text;
        EXPECT_EQ(readFile(kData + QLatin1Char('/') + QLatin1String(c.stored)),
                  velorix::demo::companionRtf(QString::fromUtf8(text)))
            << c.stored;
    }
}

TEST(DemoMediaTool, StoresMoviesPlainOrScrambledAndRefusesAnythingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString movie = kMovies + QStringLiteral("/Wave.swf");
    const QByteArray movieBytes = readFile(movie);
    // Takes its argument by value, so movieBytes and the picture stay unchanged. Scrambling here
    // means XOR of every byte with 0xA5.
    const auto xorA5 = [](QByteArray bytes) {
        for (char &byte : bytes)
            byte = char(byte ^ 0xA5);
        return bytes;
    };
    const QByteArray scrambled = xorA5(movieBytes);
    // A built video serves as input, to check that videos are accepted only plain.
    const QString video = kData + QStringLiteral("/video/ton.avi");
    const QByteArray videoBytes = readFile(video);
    ASSERT_TRUE(videoBytes.startsWith("RIFF"));
    const QString notAMovie = dir.filePath(QStringLiteral("note.txt"));
    {
        // The inner scope closes the file, flushing it before the tool reads it.
        QFile file(notAMovie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Заголовок\n");
    }

    const struct {
        QStringList args;
        int exitCode;
        // A null array means the tool must leave no output file. The expected exit codes are 0 for
        // success, 1 for a refused input and 2 for the unknown mode "copy".
        QByteArray output; // null: no output file
    } cases[] = {
        {{"plain", movie}, 0, movieBytes},
        {{"scramble", movie}, 0, scrambled},
        {{"document", notAMovie}, 0, velorix::demo::companionRtf(QStringLiteral("# Заголовок\n"))},
        {{"plain", notAMovie}, 1, QByteArray()},
        {{"scramble", notAMovie}, 1, QByteArray()},
        {{"scramble", dir.filePath(QStringLiteral("missing.swf"))}, 1, QByteArray()},
        {{"copy", movie}, 2, QByteArray()},
        // Videos are stored as they are: the host plays them from the file.
        {{"plain", video}, 0, videoBytes},
        {{"scramble", video}, 1, QByteArray()},
        {{"picture", "drawing", "plain"}, 0, velorix::demo::demoPicture(QStringLiteral("drawing"))},
        {{"picture", "drawing", "scramble"}, 0, xorA5(velorix::demo::demoPicture(QStringLiteral("drawing")))},
        {{"picture", "sketch", "plain"}, 1, QByteArray()},
        {{"picture", "drawing", "hide"}, 1, QByteArray()},
    };
    // Each case writes to its own fresh path, so a file left by an earlier case cannot satisfy the
    // existence check.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const QString output = dir.filePath(QStringLiteral("out%1").arg(n++));
        QProcess tool;
        // The output path is always the last argument.
        tool.start(QStringLiteral(VELORIX_DEMO_MEDIA_TOOL), QStringList(c.args) << output);
        // A tool that hangs past 30 seconds fails the test instead of blocking it.
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), c.exitCode) << tool.readAllStandardError().toStdString();
        // Refused cases must not leave even an empty or partial file.
        EXPECT_EQ(QFile::exists(output), !c.output.isNull());
        if (!c.output.isNull()) {
            EXPECT_EQ(readFile(output), c.output);
        }
    }
}

} // namespace

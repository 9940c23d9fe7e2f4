// velorix-content: the check of an installation, file by file and through
// the tool, and pack/unpack.

#include <ContentCheck.h>
#include <IniSettings.h>
#include <uJpegViewer.h>

#include <JpegFixtures.h>
#include <MeshShapes.h>
#include <SwfMovie.h>
#include <SwfWriter.h>
#include <TestDatabase.h>
#include <uDecryptor.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

namespace {

// Builds a Flash movie in memory for the fixtures: a header of version 10 and a 640x480 frame
// size, `frames` ShowFrame tags, and the chosen compression. The checks below expect these values
// back as the facts "version", "width", "height" and "frames", so changing them here means
// changing every expectation that names Flash 10 or 640x480.
QByteArray movie(int frames, SwfCompression compression = SwfCompression::None, bool avm2 = false)
{
    // The tests read this version back as "Flash 10" in report lines and as the "version" fact.
    SwfWriter writer(10);
    writer.setFrameSize(640, 480);
    // Only an AVM2 movie gets a file-attributes tag. Without it the check is expected to report
    // AVM1, as the plain.dfg expectation shows.
    if (avm2)
        writer.setFileAttributes(SwfFileAttribute::ActionScript3);
    // One ShowFrame per frame. With frames == 0 nothing is added, which is the "no frames" failure
    // case.
    for (int i = 0; i < frames; ++i)
        writer.showFrame();
    // The same tags come out uncompressed, zlib-compressed or LZMA-compressed, so one helper
    // serves the plain, Zlib and Lzma cases alike.
    return writer.toByteArray(compression);
}

// A frame, then a tag of 3,000 bytes that do not compress, then a second
// frame: a cut in the big tag leaves the first frame playable.
QByteArray longMovie(SwfCompression compression)
{
    // Same version and frame size as `movie`, so the cut copies report "Flash 10" like the others.
    SwfWriter writer(10);
    writer.setFrameSize(640, 480);
    // The frame before the big tag, which stays intact when the tail is cut off.
    writer.showFrame();
    // Filled below from a fixed recurrence, so every run writes the same bytes and the
    // expectations stay stable.
    QByteArray noise(3000, '\0');
    // A fixed seed: the noise, and so the compressed sizes, are the same on every call of
    // `cases()`.
    quint32 x = 1;
    for (char &byte : noise) {
        // One step of a multiply-and-add recurrence modulo 2^32 (unsigned overflow wraps).
        x = x * 1103515245u + 12345u;
        // Only the top byte of the state is used, because the low bits of such a recurrence repeat
        // with short periods. The resulting bytes barely compress, so even the zlib and LZMA
        // copies stay long enough that chopping 1000 bytes off the end lands inside this tag.
        byte = char(x >> 24);
    }
    // A tag of code 87 carrying the 3,000 noise bytes; the readers only need it to be long, not
    // meaningful.
    writer.addTag(87, noise);
    // The second frame after the big tag; a whole copy therefore holds two frames.
    writer.showFrame();
    return writer.toByteArray(compression);
}

// `movie` with its header's length field set to `length`.
QByteArray declaring(QByteArray movie, quint32 length)
{
    // Writes `length` little-endian into header bytes 4 to 7, lowest byte first: a length of
    // 0x01020304 gives the bytes 04 03 02 01. Those header bytes are never compressed in a Flash
    // file, so this also works on the zlib copies. The movie must hold at least 8 bytes.
    for (int i = 0; i < 4; ++i)
        movie[4 + i] = char(length >> (8 * i));
    // Returned by value: the caller's movie is left as it was.
    return movie;
}

// Whole tags, the last a ShowFrame, and no End tag: the 2-byte End tag cut
// off with the length made to fit.
QByteArray withoutEndTag()
{
    // A two-frame movie whose last two bytes are the End tag.
    const QByteArray whole = movie(2);
    // Both the bytes and the declared length shrink by two, e.g. 40 bytes become 38 declaring 38.
    // Only the missing End tag is wrong, so the check must give the "without an End tag" reason
    // rather than a length mismatch.
    return declaring(whole.chopped(2), quint32(whole.size() - 2));
}

// The stored, scrambled form of `content`. Packing with --scramble must produce exactly these
// bytes, and the check must still recognise what lies inside them.
QByteArray scrambled(QByteArray content)
{
    // Works in place on the copy taken by value.
    TDecryptor::Decipher(content, QByteArray());
    return content;
}

// One box spanning -1 to 1 on every axis. The tests expect 1 object and 12 triangles (two per
// face) from it.
QByteArray model()
{
    return demo::meshFileText({demo::box({-1, -1, -1}, {1, 1, 1})});
}

// Writes a fixture file, creating the missing folders above it first.
void write(const QString &path, const QByteArray &bytes)
{
    // mkpath succeeds when the folder already exists, so files can be added to one folder
    // repeatedly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion in a helper returns only from the helper, not from the calling test; the
    // test goes on but is marked failed. The path is printed to show which file could not be
    // written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    // The file is flushed and closed when `file` goes out of scope.
    file.write(bytes);
}

// One file of the fixture installation and what the check must say of it.
struct Case
{
    // Relative to the installation folder. Its second section names the media folder, and the
    // check must report that section as the media type.
    const char *path;
    // The exact bytes written for this case; an empty array yields an empty file.
    QByteArray bytes;
    // The verdict the check must give.
    bool ok;
    // The kind the check must name, even when the file fails.
    const char *kind;
    // The expected storage; for a failing case an empty value means the storage is not compared.
    const char *storage;
    const char *reason; // a part of the reason when it fails
};

// Rebuilds every fixture case on each call. All the generators are deterministic, so the fixture's
// files and each later call describe the same bytes.
std::vector<Case> cases()
{
    // A progressive 96x64 picture, whose size and progressive flag the facts test reads back.
    JpegOptions progressive;
    progressive.width = 96;
    progressive.height = 64;
    progressive.progressive = true;
    const QByteArray picture = jpegWith(progressive);
    // The picture used plain and scrambled in data/photo; the check is expected to report its
    // colour space as grayscale.
    const QByteArray grey = jpegPicture(40, 30, 1);
    QByteArray truncatedPicture = jpegPicture(200, 200, 3);
    // Half the bytes are dropped, so the picture ends mid-scan and must be judged damaged.
    truncatedPicture.truncate(truncatedPicture.size() / 2);
    QByteArray cutMovie = movie(3, SwfCompression::Zlib);
    // Twelve bytes: the 8-byte header plus the first 4 bytes of the compressed stream. That is too
    // little for any tag, so the expected reason is "no Flash movie", not "cut short".
    cutMovie.truncate(12);
    // The explicit length of 12 keeps the embedded zero bytes. Only the RIFF and AVI markers are
    // present, which must give "AVI file without headers".
    QByteArray riffOnly("RIFF\x04\x00\x00\x00" "AVI ", 12);
    // One entry per file. Several tests loop over this list, so each added entry changes the
    // expected totals in the summary line and in the JSON.
    return {
        {"data/animation/plain.dfg", movie(2), true, "flash", "plain", ""},
        {"data/animation/secret.dfg", scrambled(movie(3, SwfCompression::Zlib, true)), true, "flash", "scrambled", ""},
        {"data/animation/real.swf", movie(1, SwfCompression::Lzma), true, "flash", "plain", ""},
        {"data/animation/cut.dfg", cutMovie, false, "flash", "", "no Flash movie"},
        {"data/animation/cutsecret.dfg", scrambled(cutMovie), false, "flash", "", "damaged scrambled Flash movie"},
        {"data/animation/noframes.dfg", movie(0), false, "flash", "", "no frames"},
        {"data/animation/empty.dfg", QByteArray(), false, "flash", "", "no Flash movie"},
        // Copies cut short play their first frames and are still damaged;
        // a complete movie whose header lies about its length is good.
        {"data/animation/cutinside.dfg", longMovie(SwfCompression::None).chopped(1000), false, "flash", "plain",
         "movie cut short: its tags end inside a tag"},
        {"data/animation/cutzlib.dfg", longMovie(SwfCompression::Zlib).chopped(1000), false, "flash", "plain",
         "movie cut short: its tags end inside a tag"},
        {"data/animation/cutsecret2.dfg", scrambled(longMovie(SwfCompression::Lzma).chopped(1000)), false, "flash",
         "scrambled", "movie cut short"},
        {"data/animation/noend.dfg", withoutEndTag(), false, "flash", "plain",
         "movie cut short: its tags end without an End tag"},
        {"data/animation/liar.dfg", declaring(longMovie(SwfCompression::None), 4294967287u), true, "flash", "plain", ""},
        {"data/animation/zliar.dfg", declaring(movie(2, SwfCompression::Zlib), 4294967287u), true, "flash", "plain",
         ""},
        // A savable type: a movie needs its document, a picture its plain copy.
        {"data/reference/table.dfg", movie(1), true, "flash", "plain", ""},
        {"data/reference/table.doc", QByteArray("{\\rtf1 text}"), true, "document", "plain", ""},
        {"data/reference/lonely.dfg", movie(1), false, "flash", "plain", "companion lonely.doc missing"},
        {"data/photo/progressive.jpg", picture, true, "picture", "plain", ""},
        {"data/photo/hidden.vcx", scrambled(grey), true, "picture", "scrambled", ""},
        {"data/photo/hidden.jpg", grey, true, "picture", "plain", ""},
        {"data/photo/orphan.vcx", grey, false, "picture", "plain", "companion orphan.jpg missing"},
        {"data/photo/truncated.jpg", truncatedPicture, false, "picture", "plain", "damaged"},
        {"data/photo/resized.jpg", withFrameSize(jpegPicture(64, 48, 3), 640, 480), false, "picture", "plain",
         "damaged"},
        {"data/photo/empty.jpg", QByteArray(), false, "picture", "", "empty file"},
        // More work than the bytes can stand for.
        {"data/photo/claims65500.jpg", arithmeticSizeBomb(), false, "picture", "plain", "damaged"},
        {"data/photo/rescanned.jpg", repeatedScanBomb(), false, "picture", "plain", "damaged"},
        {"data/photo/text.jpg", QByteArray("not a picture at all"), false, "picture", "", "no JPEG picture"},
        {"data/interact/cube.gms", model(), true, "model", "plain", ""},
        {"data/interact/broken.gms", QByteArray("garbage\r\n"), false, "model", "", "no 3D model"},
        {"data/video/headers.avi", riffOnly, false, "video", "", "AVI file without headers"},
        {"data/table/notes.txt", QByteArray("notes"), false, "unknown", "", "no course file"},
    };
}

// An installation with a user database, a course shell and every case's file.
class ContentFixture : public ::testing::Test
{
protected:
    // Each test starts from a fresh installation: the database from TestDatabase, an AVM2 shell
    // start.swf at the top, and every case's file under data/.
    void SetUp() override
    {
        // The course shell. The check reports it alongside the database, which is why totals are
        // the number of cases plus 2.
        write(dir() + QStringLiteral("/start.swf"), movie(1, SwfCompression::None, true));
        // The file's folders are created on the fly by `write`.
        for (const Case &c : cases())
            write(dir() + QLatin1Char('/') + QString::fromUtf8(c.path), c.bytes);
    }

    QString dir() const { return m_install.appDir(); }

    // Provides the installation folder and its user database. The check reports that database as
    // database/velorix_db.adb.
    TestDatabase m_install;
};

// Linear search by relative path; returns nullptr when no report names `path`. The pointer refers
// into `reports` and is valid only while that vector lives unchanged.
const FileReport *find(const std::vector<FileReport> &reports, const QString &path)
{
    for (const FileReport &report : reports)
        if (report.path == path)
            return &report;
    return nullptr;
}

TEST_F(ContentFixture, EachFileIsJudgedByItsReader)
{
    ContentCheckOptions options;
    // More than one worker, so every case's verdict is also checked when files are judged in
    // parallel.
    options.threads = 3;
    const std::vector<FileReport> reports = checkInstallation(dir(), options);
    for (const Case &c : cases()) {
        // Every expectation failure in the loop carries the case's path.
        SCOPED_TRACE(c.path);
        const FileReport *report = find(reports, QString::fromUtf8(c.path));
        // A fatal failure here ends the whole test, because the loop body runs in the test itself.
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->ok, c.ok) << qPrintable(report->line());
        EXPECT_EQ(report->kind, QLatin1String(c.kind));
        // Failing cases with an empty storage may report any storage; passing cases must always
        // match.
        if (c.ok || *c.storage) {
            EXPECT_EQ(report->storage, QLatin1String(c.storage));
        }
        // A good file must carry no reason; a failing one needs only to contain the expected
        // phrase, so fuller messages still pass.
        if (c.ok)
            EXPECT_TRUE(report->reason.isEmpty()) << qPrintable(report->reason);
        else
            EXPECT_TRUE(report->reason.contains(QLatin1String(c.reason))) << qPrintable(report->reason);
        // The folder names the media type.
        EXPECT_EQ(report->mediaType, QString::fromUtf8(c.path).section(QLatin1Char('/'), 1, 1));
    }
    // The shell and the database are judged alongside the content; neither is in `cases()`.
    const FileReport *shell = find(reports, QStringLiteral("start.swf"));
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->ok) << qPrintable(shell->line());
    const FileReport *database = find(reports, QStringLiteral("database/velorix_db.adb"));
    ASSERT_NE(database, nullptr);
    EXPECT_TRUE(database->ok) << qPrintable(database->reason);
}

TEST_F(ContentFixture, ReportsWhatTheReadersFound)
{
    // secret.dfg is a scrambled, zlib-compressed AVM2 movie of 3 frames. The check must see
    // through the scrambling to the movie's facts and name its real extension.
    const FileReport movieReport = checkFile(dir(), QStringLiteral("data/animation/secret.dfg"));
    EXPECT_EQ(movieReport.storedExtension, QLatin1String("dfg"));
    EXPECT_EQ(movieReport.realExtension, QLatin1String("swf"));
    EXPECT_EQ(movieReport.facts.value(QStringLiteral("version")).toInt(), 10);
    EXPECT_EQ(movieReport.facts.value(QStringLiteral("frames")).toInt(), 3);
    EXPECT_EQ(movieReport.facts.value(QStringLiteral("avm")).toString(), QLatin1String("AVM2"));
    EXPECT_EQ(movieReport.facts.value(QStringLiteral("width")).toInt(), 640);
    EXPECT_EQ(movieReport.facts.value(QStringLiteral("height")).toInt(), 480);
    // The plain movie carries no file-attributes tag, so the check must call it AVM1.
    EXPECT_EQ(checkFile(dir(), QStringLiteral("data/animation/plain.dfg")).facts.value(QStringLiteral("avm")),
              QLatin1String("AVM1"));

    const FileReport pictureReport = checkFile(dir(), QStringLiteral("data/photo/progressive.jpg"));
    EXPECT_EQ(pictureReport.facts.value(QStringLiteral("width")).toInt(), 96);
    EXPECT_EQ(pictureReport.facts.value(QStringLiteral("height")).toInt(), 64);
    EXPECT_EQ(pictureReport.facts.value(QStringLiteral("colourSpace")).toString(), QLatin1String("YCbCr"));
    EXPECT_TRUE(pictureReport.facts.value(QStringLiteral("progressive")).toBool());
    // Under the default limits the whole picture fits, so the largest decodable scale is the full
    // size.
    EXPECT_EQ(pictureReport.facts.value(QStringLiteral("largestScale")).toString(), QLatin1String("1/1"));
    const FileReport greyReport = checkFile(dir(), QStringLiteral("data/photo/hidden.vcx"));
    EXPECT_EQ(greyReport.facts.value(QStringLiteral("colourSpace")).toString(), QLatin1String("grayscale"));
    EXPECT_FALSE(greyReport.facts.value(QStringLiteral("progressive")).toBool());
    // The scrambled picture names its plain copy beside it in the same folder.
    EXPECT_EQ(greyReport.facts.value(QStringLiteral("companion")).toString(), QLatin1String("hidden.jpg"));

    const FileReport modelReport = checkFile(dir(), QStringLiteral("data/interact/cube.gms"));
    EXPECT_EQ(modelReport.facts.value(QStringLiteral("objects")).toInt(), 1);
    // Six faces of two triangles each.
    EXPECT_EQ(modelReport.facts.value(QStringLiteral("triangles")).toInt(), 12);
    // At least the 8 corners; a count that keeps corners apart per face would also pass.
    EXPECT_GE(modelReport.facts.value(QStringLiteral("vertices")).toInt(), 8);

    // The line of the text report tells the same facts.
    EXPECT_TRUE(movieReport.line().endsWith(QLatin1String("Flash 10, 3 frames, AVM2, 640x480")))
        << qPrintable(movieReport.line());
    EXPECT_TRUE(pictureReport.line().endsWith(QLatin1String("96x64, YCbCr, progressive, decodes up to 1/1")))
        << qPrintable(pictureReport.line());
    // Only the objects and triangles parts are pinned; the vertex count between them may be either
    // kind of count.
    EXPECT_TRUE(modelReport.line().contains(QLatin1String(", 1 objects, ")) && modelReport.line().endsWith(QLatin1String(" 12 triangles")))
        << qPrintable(modelReport.line());
}

TEST_F(ContentFixture, AHeaderThatLiesIsNotedAndACutCopyNamed)
{
    // A whole two-frame movie whose header declares a length far beyond its bytes. It must pass,
    // with the mismatch given as a note.
    const FileReport liar = checkFile(dir(), QStringLiteral("data/animation/liar.dfg"));
    ASSERT_TRUE(liar.ok) << qPrintable(liar.line());
    EXPECT_EQ(liar.facts.value(QStringLiteral("frames")).toInt(), 2);
    // Exactly one note; a second note here would mean another part of the movie was also
    // questioned.
    ASSERT_EQ(liar.notes.size(), 1);
    EXPECT_TRUE(liar.notes.front().startsWith(QLatin1String("the header declares 4294967287 bytes, the movie holds ")))
        << qPrintable(liar.notes.front());
    // Notes follow the facts in the text line after "; note: ".
    EXPECT_TRUE(liar.line().contains(QLatin1String("; note: the header declares 4294967287 bytes")))
        << qPrintable(liar.line());
    // A movie whose header is true carries no notes.
    EXPECT_TRUE(checkFile(dir(), QStringLiteral("data/animation/plain.dfg")).notes.isEmpty());

    // The cut copy still tells what it is, and why it fails.
    const FileReport cut = checkFile(dir(), QStringLiteral("data/animation/cutinside.dfg"));
    // The cut copy still fails, even though its facts are read.
    EXPECT_FALSE(cut.ok);
    // The check must still report 2 frames for this copy.
    EXPECT_EQ(cut.facts.value(QStringLiteral("frames")).toInt(), 2);
    // The line keeps the full description of the cut copy — media type, kind, stored and real
    // extension, storage and facts — after "FAILED".
    EXPECT_TRUE(cut.line().contains(QLatin1String(": FAILED [animation] flash .dfg (.swf) plain, Flash 10, 2 frames")))
        << qPrintable(cut.line());
}

// Whatever else lies in a content folder is named, never waited on.
TEST_F(ContentFixture, PipesAndDanglingLinksFailWithoutWaiting)
{
    // Opening a named pipe for reading blocks until a writer appears, so a check that opened it
    // like a file would hang here.
    const QString pipe = dir() + QStringLiteral("/data/animation/pipe.dfg");
    // Fails the test at once when the file system cannot hold a FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // QFile::link takes the target first: link.dfg points to gone.dfg, which does not exist,
    // leaving a dangling link.
    ASSERT_TRUE(QFile::link(dir() + QStringLiteral("/data/animation/gone.dfg"),
                            dir() + QStringLiteral("/data/animation/link.dfg")));
    // Default options. The test finishing at all shows the pipe was not waited on.
    const std::vector<FileReport> reports = checkInstallation(dir(), {});
    for (const char *path : {"data/animation/pipe.dfg", "data/animation/link.dfg"}) {
        SCOPED_TRACE(path);
        const FileReport *report = find(reports, QString::fromLatin1(path));
        ASSERT_NE(report, nullptr);
        EXPECT_FALSE(report->ok);
        EXPECT_FALSE(report->reason.isEmpty());
    }
}

TEST(ContentCheck, MissingShellAndDatabaseFail)
{
    // No shell and no database: the check must still report both, and nothing else.
    QTemporaryDir empty;
    const std::vector<FileReport> reports = checkInstallation(empty.path(), {});
    ASSERT_EQ(reports.size(), 2u);
    for (const FileReport &report : reports) {
        EXPECT_FALSE(report.ok) << qPrintable(report.path);
        EXPECT_FALSE(report.reason.isEmpty());
    }
}

// ---- the tool itself -------------------------------------------------------

struct Outcome
{
    // Stays -1 when the process crashed or never finished, so it can never pass for the tool's own
    // 0, 1 or 2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// `configHome` stands for the user's configuration folder, where the tool
// finds the host's settings file; by default an empty one, so that no
// settings of the machine's user reach the tests.
Outcome tool(const QStringList &arguments, const QString &configHome = QString())
{
    // One empty folder for the whole test run, removed when the program ends; it keeps each run
    // free of the machine's settings.
    static const QTemporaryDir emptyConfig;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool looks for its settings under this folder, so each call sees either the empty folder
    // or the one a test prepared.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.isEmpty() ? emptyConfig.path() : configHome);
    QProcess process;
    process.setProcessEnvironment(environment);
    // The tool's path comes from the build through this macro.
    process.start(QStringLiteral(VELORIX_CONTENT_TOOL), arguments);
    // Waits up to two minutes. A timeout marks the test failed, and the outcome then reads -1.
    EXPECT_TRUE(process.waitForFinished(120000));
    Outcome outcome;
    // A crash turns into -1 instead of whatever exit code QProcess last held.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Read after the process ends; QProcess keeps the output buffered until then.
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

TEST(ContentTool, UsageErrorsExitWithTwo)
{
    QTemporaryDir dir;
    // Each argument list must be refused as a usage error: no command, an unknown one, a zero or
    // missing --jobs value, an unknown option, two folders, a folder that is not there, pack
    // without --type, an unknown type, --scramble for a model, a type that cannot take a .txt, and
    // unpack with no destination.
    const QStringList usages[] = {
        {},
        {QStringLiteral("inspect")},
        {QStringLiteral("check"), QStringLiteral("--jobs"), QStringLiteral("0"), dir.path()},
        {QStringLiteral("check"), QStringLiteral("--jobs")},
        {QStringLiteral("check"), QStringLiteral("--verbose"), dir.path()},
        {QStringLiteral("check"), dir.path(), dir.path()},
        {QStringLiteral("check"), dir.filePath(QStringLiteral("missing"))},
        {QStringLiteral("pack"), QStringLiteral("a.swf"), dir.path()},
        {QStringLiteral("pack"), QStringLiteral("a.swf"), dir.path(), QStringLiteral("--type"),
         QStringLiteral("cartoon")},
        {QStringLiteral("pack"), QStringLiteral("a.gms"), dir.path(), QStringLiteral("--type"),
         QStringLiteral("interact"), QStringLiteral("--scramble")},
        {QStringLiteral("pack"), QStringLiteral("a.txt"), dir.path(), QStringLiteral("--type"),
         QStringLiteral("table")},
        {QStringLiteral("unpack"), QStringLiteral("a.dfg")},
    };
    for (const QStringList &arguments : usages) {
        const Outcome outcome = tool(arguments);
        // Joined arguments name the list that failed.
        EXPECT_EQ(outcome.exitCode, 2) << qPrintable(arguments.join(QLatin1Char(' ')));
        EXPECT_TRUE(outcome.err.contains("Usage: velorix-content")) << qPrintable(arguments.join(QLatin1Char(' ')));
    }
    // Help goes to standard output with exit status 0, unlike the usage errors on standard error.
    const Outcome help = tool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: velorix-content check"));
}

TEST_F(ContentFixture, ToolNamesEachDamagedFileAndFails)
{
    // The fixture holds damaged files, so the tool must exit with 1.
    const Outcome outcome = tool({QStringLiteral("check"), dir()});
    EXPECT_EQ(outcome.exitCode, 1);
    const QList<QByteArray> lines = outcome.out.split('\n');
    for (const Case &c : cases()) {
        // Each file must be listed on a line beginning with its path and verdict; for failures
        // that same line must also carry the expected reason.
        const QByteArray prefix = QByteArray(c.path) + ": " + (c.ok ? "ok" : "FAILED");
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const QByteArray &line) {
            return line.startsWith(prefix) && line.contains(c.reason);
        });
        EXPECT_TRUE(listed) << c.path << "\n" << outcome.out.constData();
    }
    int failures = 0;
    // With the 30 cases, 19 fail; the 11 good ones plus the shell and the database make 13 ok.
    for (const Case &c : cases())
        failures += c.ok ? 0 : 1;
    // 30 cases plus the shell and the database: 32, so the expected summary reads "32 files
    // checked: 13 ok, 19 failed".
    const int total = int(cases().size()) + 2;
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("%1 files checked: %2 ok, %3 failed")
                                         .arg(total)
                                         .arg(total - failures)
                                         .arg(failures)
                                         .toUtf8()))
        << outcome.out.constData();
    // Not a terminal: no progress bar.
    EXPECT_FALSE(outcome.err.contains('#'));
}

// A pipe, a device or a socket, or a link to one, in a content folder or in
// the database's place: each is named with what it is, and the check ends.
TEST_F(ContentFixture, ToolNamesEntriesThatAreNoFilesWithoutWaiting)
{
    // The database is replaced by a pipe of the same name.
    const QString database = dir() + QStringLiteral("/database/velorix_db.adb");
    ASSERT_TRUE(QFile::remove(database));
    // True when the FIFO was created.
    const auto fifo = [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    ASSERT_TRUE(fifo(database));
    ASSERT_TRUE(fifo(dir() + QStringLiteral("/data/interact/m.gms")));
    ASSERT_TRUE(fifo(dir() + QStringLiteral("/data/video/v.rte")));
    ASSERT_TRUE(fifo(dir() + QStringLiteral("/data/photo/p.vcx")));
    // /dev/zero is a device that never ends when read; a link to it must be named as a device, not
    // read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir() + QStringLiteral("/data/interact/z.gms")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir() + QStringLiteral("/data/animation/z.dfg")));
    // A link pointing at a pipe must be named for the pipe it reaches.
    ASSERT_TRUE(QFile::link(dir() + QStringLiteral("/data/interact/m.gms"), dir() + QStringLiteral("/data/interact/to-pipe.gms")));

    // Returning within the tool helper's timeout shows that none of these entries were opened and
    // waited on.
    const Outcome outcome = tool({QStringLiteral("check"), dir()});
    EXPECT_EQ(outcome.exitCode, 1);
    // Each entry's path and the words that must appear on its FAILED line.
    const struct {
        const char *path;
        const char *kind;
    } entries[] = {
        {"database/velorix_db.adb", "a named pipe"}, {"data/interact/m.gms", "a named pipe"},
        {"data/video/v.rte", "a named pipe"},        {"data/photo/p.vcx", "a named pipe"},
        {"data/interact/z.gms", "a device"},         {"data/animation/z.dfg", "a device"},
        {"data/interact/to-pipe.gms", "a named pipe"},
    };
    const QList<QByteArray> lines = outcome.out.split('\n');
    for (const auto &entry : entries) {
        const bool named = std::any_of(lines.begin(), lines.end(), [&](const QByteArray &line) {
            return line.startsWith(QByteArray(entry.path) + ": FAILED") && line.contains(entry.kind);
        });
        EXPECT_TRUE(named) << entry.path << "\n" << outcome.out.constData();
    }
}

TEST_F(ContentFixture, JsonReportHoldsEveryField)
{
    // With --json the tool writes a single JSON document to standard output; the exit status is
    // still 1 for the damaged fixture.
    const Outcome outcome = tool({QStringLiteral("check"), QStringLiteral("--json"), dir()});
    EXPECT_EQ(outcome.exitCode, 1);
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(outcome.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << outcome.out.constData();
    const QJsonArray files = document.value(QStringLiteral("files")).toArray();
    // One entry per case plus the shell and the database.
    ASSERT_EQ(files.size(), qsizetype(cases().size()) + 2);
    int failed = 0;
    for (const QJsonValue &value : files) {
        const QJsonObject file = value.toObject();
        // Every entry must carry every key, failing entries included, so readers of the JSON need
        // no fallbacks.
        for (const char *key : {"path", "mediaType", "kind", "storedExtension", "realExtension", "storage", "ok",
                                "reason", "notes"})
            EXPECT_TRUE(file.contains(QLatin1String(key))) << key;
        failed += file.value(QStringLiteral("ok")).toBool() ? 0 : 1;
    }
    const QJsonObject summary = document.value(QStringLiteral("summary")).toObject();
    // The summary must agree with the entries: failed plus ok equals the count of files.
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), failed);
    EXPECT_EQ(summary.value(QStringLiteral("files")).toInt(), files.size());
    EXPECT_EQ(summary.value(QStringLiteral("ok")).toInt() + failed, files.size());

    const auto secret = std::find_if(files.begin(), files.end(), [](const QJsonValue &value) {
        return value.toObject().value(QStringLiteral("path")) == QLatin1String("data/animation/secret.dfg");
    });
    ASSERT_NE(secret, files.end());
    EXPECT_EQ((*secret).toObject().value(QStringLiteral("storage")).toString(), QLatin1String("scrambled"));
    // Facts such as frames sit directly in the file's object, beside path and storage.
    EXPECT_EQ((*secret).toObject().value(QStringLiteral("frames")).toInt(), 3);
    EXPECT_EQ((*secret).toObject().value(QStringLiteral("realExtension")).toString(), QLatin1String("swf"));
}

TEST_F(ContentFixture, OneThreadAndManyGiveTheSameReport)
{
    // One worker and eight must give byte-identical output, so the order of lines cannot depend on
    // which file finishes first.
    const Outcome one = tool({QStringLiteral("check"), QStringLiteral("--jobs"), QStringLiteral("1"), dir()});
    const Outcome many = tool({QStringLiteral("check"), QStringLiteral("--jobs"), QStringLiteral("8"), dir()});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.out, many.out);
}

TEST(ContentTool, CleanInstallationExitsWithZero)
{
    // Three files in all: the shell, one scrambled movie and the database.
    TestDatabase install;
    write(install.appDir() + QStringLiteral("/start.swf"), movie(1));
    write(install.appDir() + QStringLiteral("/data/animation/a.dfg"), scrambled(movie(2)));
    const Outcome outcome = tool({QStringLiteral("check"), install.appDir()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out.constData();
    // Scrambled storage alone is no failure.
    EXPECT_TRUE(outcome.out.contains("3 files checked: 3 ok, 0 failed")) << outcome.out.constData();
}

// With no folder argument, the tool checks the folder it runs in.
TEST(ContentTool, CheckDefaultsToTheWorkingFolder)
{
    TestDatabase install;
    write(install.appDir() + QStringLiteral("/start.swf"), movie(1));
    // Run without the tool helper, so XDG_CONFIG_HOME is not replaced here.
    QProcess process;
    process.setWorkingDirectory(install.appDir());
    process.start(QStringLiteral(VELORIX_CONTENT_TOOL), {QStringLiteral("check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().constData();
}

// ---- pack and unpack -------------------------------------------------------

TEST(ContentPack, ScrambledMovieRoundTrips)
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("lesson.swf"));
    // A zlib-compressed movie, so the round trip covers compressed content too.
    const QByteArray original = movie(4, SwfCompression::Zlib);
    write(source, original);
    const QString install = work.filePath(QStringLiteral("install"));

    // Packing as animation renames .swf to .dfg, and --scramble stores the scrambled form.
    const Outcome packed = tool({QStringLiteral("pack"), source, install, QStringLiteral("--type"),
                                 QStringLiteral("animation"), QStringLiteral("--scramble")});
    ASSERT_EQ(packed.exitCode, 0) << packed.err.constData();
    const QString stored = install + QStringLiteral("/data/animation/lesson.dfg");
    // Byte for byte the same as scrambling the source here.
    EXPECT_EQ(readFile(stored), scrambled(original));
    const FileReport report = checkFile(install, QStringLiteral("data/animation/lesson.dfg"));
    EXPECT_TRUE(report.ok) << qPrintable(report.line());
    EXPECT_EQ(report.storage, QLatin1String("scrambled"));

    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // Unpacking gives back the movie's real extension and the original bytes.
    const Outcome unpacked = tool({QStringLiteral("unpack"), stored, out});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.constData();
    EXPECT_EQ(readFile(out + QStringLiteral("/lesson.swf")), original);
}

TEST(ContentPack, UnpackGivesBackOnlyAPicture)
{
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QByteArray picture = jpegPicture(32, 32, 3);
    const QString good = work.filePath(QStringLiteral("good.vcx"));
    const QString bad = work.filePath(QStringLiteral("bad.vcx"));
    write(good, scrambled(picture));
    // Named .vcx but holding no picture behind its bytes.
    write(bad, QByteArray("not a picture at all"));

    // The scrambled .vcx comes back as a plain .jpg.
    EXPECT_EQ(tool({QStringLiteral("unpack"), good, out}).exitCode, 0);
    EXPECT_EQ(readFile(out + QStringLiteral("/good.jpg")), picture);
    const Outcome refused = tool({QStringLiteral("unpack"), bad, out});
    // Refused with exit status 1, and nothing is left behind in the output folder.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("no JPEG picture")) << refused.err.constData();
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/bad.jpg")));
}

TEST(ContentPack, KindsGoUnderTheirStoredExtensions)
{
    QTemporaryDir work;
    const QString install = work.filePath(QStringLiteral("install"));
    // Each source, the media type it is packed under and the stored path it must land at. The same
    // .jpg and .doc get different stored extensions under geomap, while a model keeps .gms.
    const struct { const char *source; QByteArray bytes; const char *type; const char *stored; } table[] = {
        {"map.jpg", jpegPicture(32, 32, 3), "geomap", "data/geomap/map.vcx"},
        {"notes.doc", QByteArray("{\\rtf1 notes}"), "geomap", "data/geomap/notes.uyt"},
        {"cube.gms", model(), "interact", "data/interact/cube.gms"},
    };
    for (const auto &row : table) {
        const QString source = work.filePath(QLatin1String(row.source));
        write(source, row.bytes);
        const Outcome outcome =
            tool({QStringLiteral("pack"), source, install, QStringLiteral("--type"), QLatin1String(row.type)});
        EXPECT_EQ(outcome.exitCode, 0) << row.source << outcome.err.constData();
        // Without --scramble the stored bytes equal the source's.
        EXPECT_EQ(readFile(install + QLatin1Char('/') + QLatin1String(row.stored)), row.bytes) << row.source;
    }
}

TEST(ContentPack, GoesIntoTheContentFolderTheHostReadsWhateverItsCase)
{
    QTemporaryDir work;
    const QString install = work.filePath(QStringLiteral("install"));
    // An installation whose content folders are already spelt in capitals.
    ASSERT_TRUE(QDir().mkpath(install + QStringLiteral("/Data/PHOTO")));
    const QString source = work.filePath(QStringLiteral("atlas.jpg"));
    write(source, jpegPicture(32, 32, 3));
    const Outcome outcome = tool({QStringLiteral("pack"), source, install, QStringLiteral("--type"),
                                  QStringLiteral("photo")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.constData();
    // The picture must land in the existing Data/PHOTO.
    EXPECT_EQ(readFile(install + QStringLiteral("/Data/PHOTO/atlas.vcx")), jpegPicture(32, 32, 3));
    // No lower-case data folder may be created beside it.
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/data")));
}

TEST(ContentPack, RefusesToOverwriteWithoutForce)
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("lesson.swf"));
    write(source, movie(1));
    const QString install = work.filePath(QStringLiteral("install"));
    const QString stored = install + QStringLiteral("/data/table/lesson.dfg");
    // An earlier file already stored where the pack would write.
    write(stored, QByteArray("earlier"));
    const QStringList arguments{QStringLiteral("pack"), source, install, QStringLiteral("--type"),
                                QStringLiteral("table")};

    // Without --force: exit 1, a message naming --force, and the earlier bytes untouched.
    const Outcome refused = tool(arguments);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("--force")) << refused.err.constData();
    EXPECT_EQ(readFile(stored), QByteArray("earlier"));

    // With --force the stored file is replaced by the new movie.
    const Outcome forced = tool(arguments + QStringList{QStringLiteral("--force")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.constData();
    EXPECT_EQ(readFile(stored), movie(1));
    // Written through a temporary that was renamed: nothing else is left.
    EXPECT_EQ(QDir(install + QStringLiteral("/data/table")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("lesson.dfg")});

    const QString out = work.filePath(QStringLiteral("out"));
    // An existing file in the unpack destination must also survive.
    write(out + QStringLiteral("/lesson.swf"), QByteArray("mine"));
    EXPECT_EQ(tool({QStringLiteral("unpack"), stored, out}).exitCode, 1);
    EXPECT_EQ(readFile(out + QStringLiteral("/lesson.swf")), QByteArray("mine"));
}

// The tool under limits of its own: `addressSpace` bounds all its memory;
// beyond `fileSize` a write fails with EFBIG, as on a full disk (the signal
// that would end it instead is ignored).
Outcome limitedTool(const QStringList &arguments, rlim_t addressSpace, rlim_t fileSize)
{
    // Starts the tool with its own resource limits, leaving the test process's limits unchanged.
    QProcess process;
    // The modifier runs in the child after fork and before exec; the limits and the ignored signal
    // both carry over into the tool.
    process.setChildProcessModifier([addressSpace, fileSize] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits alike, so the tool cannot raise them again.
        const rlimit memory{addressSpace, addressSpace};
        const rlimit files{fileSize, fileSize};
        // A failed setrlimit ends the child with 99, a status none of the expectations accept.
        if (::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_FSIZE, &files) != 0)
            ::_exit(99);
    });
    // Unlike `tool`, the environment is inherited unchanged.
    process.start(QStringLiteral(VELORIX_CONTENT_TOOL), arguments);
    // Five minutes, because these runs copy hundreds of megabytes.
    EXPECT_TRUE(process.waitForFinished(300000));
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// The first and last bytes and the size: a sparse file's copy is the same
// when these are.
QByteArray endsOf(const QString &path)
{
    // Gives "<missing>" when the file cannot be opened, which never equals the ends of a real
    // file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    // The first 16 bytes.
    QByteArray ends = file.read(16);
    // The last 16 bytes; the files compared here are far longer than 32 bytes.
    file.seek(file.size() - 16);
    // Size appended, so a copy cut short or padded differs even when its ends match.
    return ends + file.read(16) + QByteArray::number(file.size());
}

// A video larger than the tool's whole address space is packed and unpacked
// (copied whole, it could not be held); a write that fails halfway is a
// clear message, exit status 1 and no file, and an earlier copy stays.
TEST(ContentPack, ALargeVideoGoesABlockAtATimeAndAFailedWriteLeavesNothing)
{
    // 768 MiB. This is also the address-space limit below, so the tool cannot hold the whole file
    // in memory.
    constexpr qint64 size = qint64(768) << 20;
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("film.avi"));
    {
        // Closed at the end of the braces, before the tool reads the file.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A RIFF/AVI start so the pack accepts it as a video.
        file.write("RIFF\0\0\0\0AVI LIST");
        // Extending by resize leaves a sparse file; the test writes only its start and its end.
        ASSERT_TRUE(file.resize(size));
        file.seek(size - 16);
        // Sixteen bytes at the very end, which `endsOf` compares.
        file.write("the film ends...");
    }
    const QString install = work.filePath(QStringLiteral("install"));
    const QString stored = install + QStringLiteral("/data/video/film.rte");
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    // Address space equal to the file's size: the pack has to go a block at a time to succeed.
    const Outcome packed = limitedTool({QStringLiteral("pack"), source, install, QStringLiteral("--type"),
                                        QStringLiteral("video")},
                                       rlim_t(size), RLIM_INFINITY);
    ASSERT_EQ(packed.exitCode, 0) << packed.err.constData();
    EXPECT_EQ(endsOf(stored), endsOf(source));
    // Unpack under the same memory limit must rebuild the .avi with the same ends and size.
    const Outcome unpacked = limitedTool({QStringLiteral("unpack"), stored, out}, rlim_t(size), RLIM_INFINITY);
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.constData();
    EXPECT_EQ(endsOf(out + QStringLiteral("/film.avi")), endsOf(source));
    // Cleared, so the final check can require an empty output folder.
    ASSERT_TRUE(QFile::remove(out + QStringLiteral("/film.avi")));

    // A file-size limit of half the video makes the write fail partway, as a full disk would.
    const Outcome packFull = limitedTool({QStringLiteral("pack"), source, install, QStringLiteral("--type"),
                                          QStringLiteral("video"), QStringLiteral("--force")},
                                         RLIM_INFINITY, rlim_t(size / 2));
    EXPECT_EQ(packFull.exitCode, 1);
    // The message names the stored path and the failed write.
    EXPECT_TRUE(packFull.err.contains("velorix-content: " + QFile::encodeName(stored) + ": Cannot write"))
        << packFull.err.constData();
    // No temporary is left beside the stored file.
    EXPECT_EQ(QDir(install + QStringLiteral("/data/video")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("film.rte")});
    // The earlier, complete copy stays intact despite --force.
    EXPECT_EQ(endsOf(stored), endsOf(source)) << "the earlier copy stays";

    // The same half-size limit for unpack.
    const Outcome unpackFull = limitedTool({QStringLiteral("unpack"), stored, out}, RLIM_INFINITY, rlim_t(size / 2));
    EXPECT_EQ(unpackFull.exitCode, 1);
    EXPECT_TRUE(unpackFull.err.contains("velorix-content: " + QFile::encodeName(stored) + ": Cannot write film.avi"))
        << unpackFull.err.constData();
    // The partly written film.avi is gone: the output folder holds nothing.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A picture longer than a copy's block is stored as the whole one scrambled.
TEST(ContentPack, AScrambledPictureLongerThanABlockIsScrambledWhole)
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("map.jpg"));
    // Bytes after the picture's end are kept as they are.
    QByteArray picture = jpegPicture(64, 64, 3);
    // Padding grows the file past 700 KiB with bytes from char(i * 7).
    for (int i = 0; picture.size() < 700 * 1024; ++i)
        picture.append(char(i * 7));
    write(source, picture);
    const QString install = work.filePath(QStringLiteral("install"));
    const Outcome packed = tool({QStringLiteral("pack"), source, install, QStringLiteral("--type"),
                                 QStringLiteral("geomap"), QStringLiteral("--scramble")});
    ASSERT_EQ(packed.exitCode, 0) << packed.err.constData();
    const QString stored = install + QStringLiteral("/data/geomap/map.vcx");
    // The stored file must equal scrambling the whole file at once, not block by block.
    EXPECT_EQ(readFile(stored), scrambled(picture));
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ASSERT_EQ(tool({QStringLiteral("unpack"), stored, out}).exitCode, 0);
    // Unpacking gives back every byte, the trailing padding included.
    EXPECT_EQ(readFile(out + QStringLiteral("/map.jpg")), picture);
}

TEST(ContentPack, RefusesWhatTheHostCouldNotOpen)
{
    QTemporaryDir work;
    const QString install = work.filePath(QStringLiteral("install"));
    // No movie behind the extension; a second dot, after which the host
    // would look for the extension.
    const struct { const char *source; QByteArray bytes; const char *stored; } table[] = {
        {"fake.swf", QByteArray("FWS but nothing else"), "fake.dfg"},
        {"fake.jpg", QByteArray("no picture"), "fake.vcx"},
        {"lesson.v2.swf", movie(1), "lesson.v2.dfg"},
    };
    // Each source must be refused with exit status 1, and no stored file may appear.
    for (const auto &row : table) {
        const QString source = work.filePath(QLatin1String(row.source));
        write(source, row.bytes);
        const Outcome outcome =
            tool({QStringLiteral("pack"), source, install, QStringLiteral("--type"), QStringLiteral("animation")});
        EXPECT_EQ(outcome.exitCode, 1) << row.source;
        EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/data/animation/") + QLatin1String(row.stored)))
            << row.source;
    }
}

} // namespace

// A course copied from Windows spells names in any case; the host finds
// them, and the check says which matched only ignoring case.
TEST(ContentCheck, NamesThatMatchOnlyIgnoringCaseAreNoted)
{
    // The same host folders as elsewhere, but spelt with capitals as a Windows copy might be.
    TestDatabase install;
    const QString dir = install.appDir();
    // The shell in capitals.
    write(dir + QStringLiteral("/START.SWF"), movie(1));
    // A movie whose companion document below differs from it in case.
    write(dir + QStringLiteral("/data/Reference/Table.dfg"), movie(1));
    write(dir + QStringLiteral("/data/Reference/TABLE.DOC"), QByteArray("{\\rtf1 text}"));
    // An exactly spelt file, to show notes appear only where case differs.
    write(dir + QStringLiteral("/data/animation/exact.dfg"), movie(1));

    const std::vector<FileReport> reports = checkInstallation(dir, {});
    QStringList paths;
    for (const FileReport &report : reports)
        paths << report.path;
    // The test pins the exact order in which the reports come back.
    EXPECT_EQ(paths, QStringList({"START.SWF", "database/velorix_db.adb", "data/animation/exact.dfg",
                                  "data/Reference/TABLE.DOC", "data/Reference/Table.dfg"}));
    // Case differences are noted, never failed.
    for (const FileReport &report : reports)
        EXPECT_TRUE(report.ok) << qPrintable(report.line());
    const FileReport *document = find(reports, QStringLiteral("data/Reference/TABLE.DOC"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->kind, QLatin1String("document"));
    // Two notes, in order: first the folder, then the extension.
    EXPECT_EQ(document->notes, QStringList({"folder data/Reference matches data/reference only ignoring case",
                                            "extension .DOC is taken for .doc where the course writes it so"}));

    const FileReport *shell = find(reports, QStringLiteral("START.SWF"));
    ASSERT_NE(shell, nullptr);
    // The shell's name matched only ignoring case.
    EXPECT_EQ(shell->notes, QStringList{"START.SWF matches start.swf only ignoring case"});
    const FileReport *table = find(reports, QStringLiteral("data/Reference/Table.dfg"));
    ASSERT_NE(table, nullptr);
    // The media type is given in the host's spelling, not the folder's.
    EXPECT_EQ(table->mediaType, QLatin1String("reference"));
    EXPECT_EQ(table->notes, QStringList({"folder data/Reference matches data/reference only ignoring case",
                                         "companion TABLE.DOC matches Table.doc only ignoring case"}));
    // Exact spelling: no notes.
    EXPECT_TRUE(find(reports, QStringLiteral("data/animation/exact.dfg"))->notes.isEmpty());

    // Noted, not failed: the tool exits with 0 and prints the notes.
    const Outcome outcome = tool({QStringLiteral("check"), dir});
    // Exit status 0 despite the notes.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out.constData();
    // The text line keeps the stored extension as written (.SWF) and appends the note after the
    // facts.
    EXPECT_TRUE(outcome.out.contains("START.SWF: ok flash .SWF (.swf) plain, Flash 10, 1 frames, AVM1, 640x480; note: "
                                     "START.SWF matches start.swf only ignoring case"))
        << outcome.out.constData();
}

// ---- the host's limits -----------------------------------------------------

namespace {

// The line the text report gives for `path`.
QByteArray lineOf(const QByteArray &report, const char *path)
{
    // The first line that starts with `path` followed by ": ", or an empty array when none does.
    for (const QByteArray &line : report.split('\n'))
        if (line.startsWith(QByteArray(path) + ": "))
            return line;
    return QByteArray();
}

} // namespace

TEST(ContentLimits, TheVerdictFollowsTheHostsSettings)
{
    TestDatabase install;
    // 800x600 at 4 bytes a pixel needs 1,920,000 bytes at full size.
    const QByteArray picture = jpegPicture(800, 600, 3);
    const QByteArray lesson = movie(2);
    const QByteArray cube = model();
    write(install.appDir() + QStringLiteral("/start.swf"), movie(1));
    write(install.appDir() + QStringLiteral("/data/photo/map.jpg"), picture);
    write(install.appDir() + QStringLiteral("/data/animation/lesson.dfg"), lesson);
    write(install.appDir() + QStringLiteral("/data/interact/cube.gms"), cube);

    // One settings case and the line it must produce for one file.
    struct Case
    {
        const char *what;
        const char *key; // nullptr: no settings file
        qint64 value;
        const char *file;
        QByteArray line; // what the file's line ends with
        int exitCode;
    };
    // The picture cases trace the scales: 1,920,000 bytes fit 1/1. One byte less still fits 1/2
    // (400x300x4 = 480,000). 1/8 needs 100x75x4 = 30,000, and one byte less fits nothing. For
    // streams, a file exactly at the limit passes and one byte over fails; in the movie case the
    // larger picture still exceeds that limit, hence exit status 1.
    const Case cases[] = {
        {"no settings: full size", nullptr, 0, "data/photo/map.jpg", "800x600, YCbCr, decodes up to 1/1", 0},
        {"full size just over", "MaxPictureBytes", 800 * 600 * 4 - 1, "data/photo/map.jpg",
         "800x600, YCbCr, decodes up to 1/2", 0},
        {"1/8 just fits", "MaxPictureBytes", 100 * 75 * 4, "data/photo/map.jpg", "800x600, YCbCr, decodes up to 1/8", 0},
        {"not even 1/8", "MaxPictureBytes", 100 * 75 * 4 - 1, "data/photo/map.jpg",
         "800x600, YCbCr: even 1/8 of the picture exceeds the memory limit", 1},
        {"a movie as large as the stream limit", "MaxMediaStreamBytes", lesson.size(), "data/animation/lesson.dfg",
         "plain, Flash 10, 2 frames, AVM1, 640x480", 1 /* the larger picture fails */},
        {"a movie over the stream limit", "MaxMediaStreamBytes", lesson.size() - 1, "data/animation/lesson.dfg",
         "is larger than " + QByteArray::number(lesson.size() - 1) + " bytes", 1},
        {"a picture over the stream limit", "MaxMediaStreamBytes", picture.size() - 1, "data/photo/map.jpg",
         "is larger than " + QByteArray::number(picture.size() - 1) + " bytes", 1},
        {"a model over its limit", "MaxModelBytes", cube.size() - 1, "data/interact/cube.gms",
         "is larger than " + QByteArray::number(cube.size() - 1) + " bytes (MaxModelBytes)", 1},
    };
    for (const Case &c : cases) {
        // A fresh configuration folder per case, so one case's settings never reach the next.
        QTemporaryDir config;
        // Nothing in the arguments names settings: the limits come only through the configuration
        // folder.
        QStringList arguments{QStringLiteral("check"), install.appDir()};
        if (c.key) {
            // As an administrator writes it, in the file the host reads.
            IniSettings settings(config.filePath(QStringLiteral("velorix/velorix.ini")));
            ASSERT_TRUE(settings.setValue(QStringLiteral("GeneralSettings"), QString::fromLatin1(c.key),
                                          QString::number(c.value)));
            ASSERT_TRUE(settings.save()) << qPrintable(settings.errorString());
        }
        // With no key written, the configuration folder is empty and the tool uses its defaults.
        const Outcome outcome = tool(arguments, config.path());
        const QByteArray line = lineOf(outcome.out, c.file);
        // Only how the file's line ends is compared.
        EXPECT_TRUE(line.endsWith(c.line)) << c.what << ": " << line.constData();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << "\n" << outcome.out.constData();
        // The same limits named on the command line.
        if (c.key) {
            // Naming the same file with --settings must produce byte-identical output. This run
            // uses the shared empty configuration folder, so only the named file supplies the
            // limits.
            const Outcome named = tool({QStringLiteral("check"), QStringLiteral("--settings"),
                                        config.filePath(QStringLiteral("velorix/velorix.ini")), install.appDir()});
            EXPECT_EQ(named.out, outcome.out) << c.what;
        }
    }
}

TEST(ContentLimits, ASettingsFileNamedButMissingIsAUsageError)
{
    TestDatabase install;
    write(install.appDir() + QStringLiteral("/start.swf"), movie(1));
    const Outcome outcome =
        tool({QStringLiteral("check"), QStringLiteral("--settings"), install.appDir() + QStringLiteral("/none.ini"),
              install.appDir()});
    // A settings file that was named but does not exist is a usage error, status 2.
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("no settings file at ")) << outcome.err.constData();
    // Nothing is checked, so nothing is printed to standard output.
    EXPECT_TRUE(outcome.out.isEmpty());
}

namespace {

// A viewer window that paints nothing and reports fixed sizes, so the viewer can be built without
// a screen.
class SilentWindow : public JpegViewerWindow
{
public:
    // Starts at 800x600 and keeps whatever size the viewer sets.
    QSize client{800, 600};
    QSize clientSize() const override { return client; }
    int frameHeight() const override { return 50; }
    void setClientSize(const QSize &size) override { client = size; }
    void removeMaximizeButton() override {}
    bool isMaximized() const override { return false; }
    // A fixed work area, the same on every machine.
    QRect workArea() const override { return {0, 0, 1280, 994}; }
    void repaint() override {}
};

} // namespace

// The check proves a picture at the level the viewer offers last, so both
// must reach the same one from the same limit.
TEST(ContentLimits, TheViewerAndTheCheckChooseTheSameLevel)
{
    // A picture size, a memory limit and the level both sides must reach.
    struct Case
    {
        QSize picture;
        qint64 limit;
        int level; // 0: the viewer refuses it and the check fails it
    };
    // Worked numbers for 640x480: 1,228,800 bytes fit level 4. One byte under that gives 3, one
    // under 320x240x4 gives 2, and one under 160x120x4 gives 1. One under 80x60x4 fits nothing.
    // Each level down halves both sides, rounding up: 1001x999 gives 501x500 at 1/2 and 126x125 at
    // 1/8, and 9x7 gives 2x1 at 1/8.
    const Case cases[] = {
        {{640, 480}, TJpegViewer::DefaultMemoryLimit, 4},
        {{640, 480}, 640 * 480 * 4, 4},
        {{640, 480}, 640 * 480 * 4 - 1, 3},
        {{640, 480}, 320 * 240 * 4 - 1, 2},
        {{640, 480}, 160 * 120 * 4 - 1, 1},
        {{640, 480}, 80 * 60 * 4 - 1, 0},
        // Scaled sizes round up: 1/2 of 1001 × 999 is 501 × 500.
        {{1001, 999}, 501 * 500 * 4, 3},
        {{1001, 999}, 501 * 500 * 4 - 1, 2},
        {{1001, 999}, 126 * 125 * 4, 1},
        {{1001, 999}, 126 * 125 * 4 - 1, 0},
        {{9, 7}, 2 * 1 * 4, 1},
        {{9, 7}, 9 * 7 * 4, 4},
    };
    // One installation for all cases; the same p.jpg is rewritten each time.
    TestDatabase install;
    for (const Case &c : cases) {
        const QString what = QStringLiteral("%1x%2 under %3 bytes")
                                 .arg(c.picture.width())
                                 .arg(c.picture.height())
                                 .arg(c.limit);
        const QByteArray picture = jpegPicture(c.picture.width(), c.picture.height(), 3);
        write(install.appDir() + QStringLiteral("/data/photo/p.jpg"), picture);

        QBuffer stream;
        stream.setData(picture);
        // The viewer reads the same bytes the check reads from disk.
        stream.open(QIODevice::ReadOnly);
        SilentWindow window;
        TJpegViewer::Options options;
        options.memoryLimit = c.limit;
        // Not threaded, so the level is known when the constructor returns.
        options.threaded = false;
        int viewerLevel = 0;
        // A picture the viewer refuses throws JpegLoadError, which leaves the level at 0.
        try {
            viewerLevel = TJpegViewer(stream, window, options).MaxLevel();
        } catch (const JpegLoadError &) {
        }

        ContentLimits limits;
        // The same limit, given to the check.
        limits.pictureBytes = c.limit;
        const FileReport report = checkFile(install.appDir(), QStringLiteral("data/photo/p.jpg"), limits);

        EXPECT_EQ(viewerLevel, c.level) << qPrintable(what);
        // The check passes exactly when the viewer offers some level.
        EXPECT_EQ(report.ok, c.level > 0) << qPrintable(what) << ": " << qPrintable(report.line());
        // For a level above 0 the check's largest scale must be 1 over that level's denominator;
        // at level 0 it must be empty.
        const QString expected =
            c.level > 0 ? QStringLiteral("1/%1").arg(TJpegViewer::DenominatorAt(c.level)) : QString();
        EXPECT_EQ(report.facts.value(QStringLiteral("largestScale")).toString(), expected)
            << qPrintable(what) << ": " << qPrintable(report.line());
    }
}

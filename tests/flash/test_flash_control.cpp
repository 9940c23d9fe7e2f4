// The Flash player control without a running engine page: engine code,
// properties, FlashVars splitting and TotalFrames from the native reader.

#include "FlashPlayerControl.h"
#include "SwfMovies.h"
#include "engine/EngineCode.h"
#include "engine/EngineSetup.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace velorix;

using velorix::FlashEngineCode;
using velorix::TFlashPlayerControl;

namespace {

// Returns an empty array if the image cannot be opened. Callers catch that with their size checks.
QByteArray builtInImage()
{
    QFile file(FlashEngineCode::builtInImagePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Lets a test load engine code from any bytes. error may be nullptr, as some tests pass.
bool loadFromBytes(const QByteArray &bytes, QString *error)
{
    QBuffer stream;
    stream.setData(bytes);
    return velorix::LoadEngineCode(stream, error);
}

// Returns an empty path if the file cannot be opened or not all bytes were written, and callers
// check for that.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

class FlashEngineCodeTest : public ::testing::Test
{
protected:
    // The engine is process-wide state. Reinstalling the built-in one after every test keeps a
    // deliberately failed load from leaving later tests without an engine.
    void TearDown() override { ASSERT_TRUE(velorix::installFlashEngine()); }
};

TEST_F(FlashEngineCodeTest, BuiltInResourceInstallsThePinnedEngine)
{
    QString error;
    ASSERT_TRUE(velorix::installFlashEngine(&error)) << error.toStdString();
    EXPECT_TRUE(velorix::hasFlashEngine());
    EXPECT_EQ(FlashEngineCode::version(), QStringLiteral("0.6.0"));
    // Only .js and .wasm files are listed, at least one of them .wasm.
    const QStringList files = FlashEngineCode::fileNames();
    EXPECT_TRUE(files.contains(QStringLiteral("ruffle.js")));
    EXPECT_GE(files.filter(QStringLiteral(".wasm")).size(), 1);
    for (const QString &name : files)
        EXPECT_TRUE(name.endsWith(QLatin1String(".js")) || name.endsWith(QLatin1String(".wasm"))) << name.toStdString();
}

TEST_F(FlashEngineCodeTest, UnusableStreamsLeaveNoEngine)
{
    const QByteArray image = builtInImage();
    ASSERT_GT(image.size(), 1000);
    QByteArray wrongMagic = image;
    wrongMagic[0] = 'x';
    // The first 24 bytes alone: the header is present, but the data it refers to is not.
    QByteArray offsetsOutside = image.left(24);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty stream", QByteArray()},
        {"text", QByteArray("this is not an engine")},
        {"wrong magic", wrongMagic},
        {"header only", offsetsOutside},
        {"first half", image.left(image.size() / 2)},
    };
    for (const auto &c : cases) {
        // A working engine is installed before each bad load, so the test shows that a failure
        // removes that engine and its version rather than keeping it.
        ASSERT_TRUE(velorix::installFlashEngine());
        QString error;
        EXPECT_FALSE(loadFromBytes(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_FALSE(velorix::hasFlashEngine()) << c.name;
        EXPECT_TRUE(FlashEngineCode::version().isEmpty()) << c.name;
    }
}

TEST_F(FlashEngineCodeTest, StreamIsReadFromPositionZero)
{
    QBuffer stream;
    stream.setData(builtInImage());
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // The stream is left a third of the way in. The load must still succeed, so it reads from
    // position zero.
    stream.seek(stream.size() / 3);
    EXPECT_TRUE(velorix::LoadEngineCode(stream));
    EXPECT_EQ(FlashEngineCode::version(), QStringLiteral("0.6.0"));
}

TEST_F(FlashEngineCodeTest, EngineFilesAreTheImagesAndOutliveTheEngineTheyCameFrom)
{
    // The installed engine serves its files from the program's own resource;
    // an engine loaded from a stream serves copies. Both give the same bytes,
    // and what was read stays whole after that engine is gone.
    ASSERT_TRUE(velorix::installFlashEngine());
    const QStringList wasm = FlashEngineCode::fileNames().filter(QStringLiteral(".wasm"));
    ASSERT_FALSE(wasm.isEmpty());
    const QStringList names{QStringLiteral("ruffle.js"), wasm.first()};
    QList<QByteArray> installed;
    for (const QString &name : names) {
        QByteArray data;
        ASSERT_TRUE(FlashEngineCode::readFile(name, &data)) << name.toStdString();
        installed << data;
    }
    ASSERT_TRUE(loadFromBytes(builtInImage(), nullptr));
    QList<QByteArray> loaded;
    for (const QString &name : names) {
        QByteArray data;
        ASSERT_TRUE(FlashEngineCode::readFile(name, &data)) << name.toStdString();
        loaded << data;
    }
    // This failed load removes the engine the earlier reads came from. The arrays read before must
    // stay whole.
    ASSERT_FALSE(loadFromBytes(QByteArray("junk"), nullptr));
    ASSERT_FALSE(velorix::hasFlashEngine());

    for (int i = 0; i < names.size(); ++i) {
        EXPECT_GT(installed.at(i).size(), 1000) << names.at(i).toStdString();
        EXPECT_EQ(installed.at(i), loaded.at(i)) << names.at(i).toStdString();
    }
    EXPECT_TRUE(installed.at(0).contains("versionNumber:\"0.6.0"));
    // The length 4 is needed because the literal begins with a NUL byte.
    EXPECT_TRUE(installed.at(1).startsWith(QByteArray("\0asm", 4)));
}

TEST_F(FlashEngineCodeTest, ControlWithoutEngineKeepsPropertiesAndDoesNothingElse)
{
    QTemporaryDir dir;
    const QString movie = writeFile(dir, QStringLiteral("one.swf"), SwfMovies::fsCommandMovie("a", "b"));
    ASSERT_FALSE(movie.isEmpty());

    // A failed load leaves the process with no engine for the control made below.
    ASSERT_FALSE(loadFromBytes(QByteArray("junk"), nullptr));
    TFlashPlayerControl control;
    EXPECT_FALSE(control.hasEngine());
    control.SetFlashVars(QStringLiteral("a=1"));
    control.SetMenu(false);
    control.SetMovie(movie);
    control.show();
    control.warmUp();
    // With no engine, setters still store their values. Everything that needs the engine returns
    // nothing or failure: no frames, no variable with ok set to false, no stream load, and no web
    // view created.
    EXPECT_EQ(control.Movie(), movie);
    EXPECT_EQ(control.FlashVars(), QStringLiteral("a=1"));
    EXPECT_FALSE(control.Menu());
    EXPECT_EQ(control.TotalFrames(), 0);
    bool ok = true;
    EXPECT_TRUE(control.GetVariable(QStringLiteral("a"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    QBuffer stream;
    stream.setData(SwfMovies::fsCommandMovie("a", "b"));
    stream.open(QIODevice::ReadOnly);
    EXPECT_FALSE(control.LoadStreamIntoLayer(0, stream));
    EXPECT_EQ(control.findChild<QWebEngineView *>(), nullptr);
}

TEST(FlashControlTotalFrames, ComesFromTheNativeReaderWithoutStartingAPage)
{
    ASSERT_TRUE(velorix::installFlashEngine());
    QTemporaryDir dir;
    // Kept once, so the cut cases below slice the same bytes.
    const QByteArray echo = SwfMovies::echoMovie();
    const struct
    {
        const char *name;
        QByteArray data;
        int frames;
    } cases[] = {
        {"fscommand FWS", SwfMovies::fsCommandMovie("x", "y"), 1},
        {"echo CWS", SwfMovies::echoMovie("reply", "echo", SwfCompression::Zlib), 2},
        {"echo ZWS", SwfMovies::echoMovie("reply", "echo", SwfCompression::Lzma), 2},
        // A player plays a movie cut short as far as it goes; one cut before
        // its frame count has nothing to play.
        {"truncated", echo.left(echo.size() - 5), 2},
        {"cut in its header", echo.left(12), 0},
        {"wrong signature", QByteArray("XWS") + echo.mid(3), 0},
        {"not a movie", QByteArray("hello"), 0},
    };
    TFlashPlayerControl control;
    for (const auto &c : cases) {
        const QString path = writeFile(dir, QString::fromLatin1(c.name) + QStringLiteral(".swf"), c.data);
        control.SetMovie(path);
        EXPECT_EQ(control.TotalFrames(), c.frames) << c.name;

        QBuffer stream;
        stream.setData(c.data);
        stream.open(QIODevice::ReadOnly);
        // The stream starts at offset 1. The load must still read from the start and leave the
        // stream at its end. It succeeds only when the movie has frames.
        stream.seek(1);
        EXPECT_EQ(control.LoadStreamIntoLayer(0, stream), c.frames > 0) << c.name;
        EXPECT_TRUE(stream.atEnd()) << c.name;
        // A movie loaded from a stream sets TotalFrames just as SetMovie does for a file.
        EXPECT_EQ(control.TotalFrames(), c.frames) << c.name;
    }
    control.SetMovie(dir.filePath(QStringLiteral("missing.swf")));
    EXPECT_EQ(control.TotalFrames(), 0);
    // "\\" separates folders as "/" does.
    const QString windowsStyle = QString(dir.filePath(QStringLiteral("fscommand FWS.swf"))).replace('/', '\\');
    control.SetMovie(windowsStyle);
    EXPECT_EQ(control.Movie(), windowsStyle);
    EXPECT_EQ(control.TotalFrames(), 1);
    EXPECT_EQ(control.findChild<QWebEngineView *>(), nullptr);
}

TEST(FlashControlLayers, OnlyLayerZeroIsPlayed)
{
    ASSERT_TRUE(velorix::installFlashEngine());
    TFlashPlayerControl control;
    QBuffer first;
    first.setData(SwfMovies::echoMovie());
    first.open(QIODevice::ReadOnly);
    ASSERT_TRUE(control.LoadStreamIntoLayer(0, first));
    QBuffer second;
    second.setData(SwfMovies::fsCommandMovie("a", "b"));
    second.open(QIODevice::ReadOnly);
    // Layer 1 is refused, and TotalFrames still reports the 2 frames of the echo movie in layer 0.
    EXPECT_FALSE(control.LoadStreamIntoLayer(1, second));
    EXPECT_EQ(control.TotalFrames(), 2);
}

TEST(FlashVarsSplitting, PairsAtAmpersandThenFirstEqualsWithoutDecoding)
{
    using Pairs = QList<QPair<QString, QString>>;
    const struct
    {
        const char *text;
        Pairs pairs;
    } cases[] = {
        {"exit=true", {{"exit", "true"}}},
        {"validated=1;Иванов;Иван;8а", {{"validated", "1;Иванов;Иван;8а"}}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a=%41+b", {{"a", "%41+b"}}},
        {"a=&b", {{"a", ""}, {"b", ""}}},
        {"&&a=1&", {{"a", "1"}}},
        {"=orphan&c=3", {{"c", "3"}}},
        {"", {}},
    };
    for (const auto &c : cases) {
        // The text is split at "&" and empty pieces are dropped. The name runs to the first "=",
        // and everything after it is the value. A piece without "=" gets an empty value, and a
        // piece with an empty name is dropped. "%41" and "+" stay as they are.
        EXPECT_EQ(TFlashPlayerControl::splitFlashVars(QString::fromUtf8(c.text)), c.pairs) << c.text;
    }
}

TEST(FlashControlProperties, DefaultsAreTheDesignTimeValues)
{
    TFlashPlayerControl control;
    // A new control starts at 100 by 100 with FrameNum -1 and is not playing.
    EXPECT_EQ(control.size(), QSize(100, 100));
    EXPECT_EQ(control.FrameNum(), -1);
    EXPECT_FALSE(control.Playing());
    EXPECT_EQ(control.Quality(), 1);
    EXPECT_EQ(control.ScaleMode(), 0);
    EXPECT_EQ(control.AlignMode(), 0);
    EXPECT_EQ(control.BackgroundColor(), -1);
    EXPECT_TRUE(control.Loop());
    EXPECT_EQ(control.WMode(), QStringLiteral("Window"));
    EXPECT_TRUE(control.Menu());
    EXPECT_EQ(control.Scale(), QStringLiteral("ShowAll"));
    EXPECT_FALSE(control.DeviceFont());
    EXPECT_FALSE(control.EmbedMovie());
    EXPECT_EQ(control.Quality2(), QStringLiteral("High"));
}

TEST(FlashControlProperties, ReachTheEngineSettings)
{
    const struct
    {
        const char *name;
        std::function<void(TFlashPlayerControl &)> set;
        const char *key;
        QJsonValue value;
    } cases[] = {
        {"default quality", [](TFlashPlayerControl &) {}, "quality", "high"},
        {"Quality 0", [](TFlashPlayerControl &c) { c.SetQuality(0); }, "quality", "low"},
        {"Quality2 Best", [](TFlashPlayerControl &c) { c.SetQuality2("Best"); }, "quality", "best"},
        {"Quality2 autohigh", [](TFlashPlayerControl &c) { c.SetQuality2("autohigh"); }, "quality", "high"},
        {"default scale", [](TFlashPlayerControl &) {}, "scale", "showAll"},
        {"ScaleMode 2", [](TFlashPlayerControl &c) { c.SetScaleMode(2); }, "scale", "exactFit"},
        {"Scale NoBorder", [](TFlashPlayerControl &c) { c.SetScale("NoBorder"); }, "scale", "noBorder"},
        {"AlignMode top left", [](TFlashPlayerControl &c) { c.SetAlignMode(4 | 1); }, "salign", "TL"},
        {"AlignMode bottom right", [](TFlashPlayerControl &c) { c.SetAlignMode(8 | 2); }, "salign", "BR"},
        {"movie's background", [](TFlashPlayerControl &) {}, "backgroundColor", QJsonValue::Null},
        {"background", [](TFlashPlayerControl &c) { c.SetBackgroundColor(0x00A0FF); }, "backgroundColor", "#00a0ff"},
        {"WMode Transparent", [](TFlashPlayerControl &c) { c.SetWMode("Transparent"); }, "wmode", "transparent"},
        {"WMode unknown", [](TFlashPlayerControl &c) { c.SetWMode("Sideways"); }, "wmode", "window"},
        {"Menu on", [](TFlashPlayerControl &) {}, "menu", true},
        {"Menu off", [](TFlashPlayerControl &c) { c.SetMenu(false); }, "menu", false},
    };
    // Each case uses a fresh control, so it sees only the defaults plus its one setter. AlignMode
    // 4|1 gives "TL" and 8|2 gives "BR". A colour number becomes lower-case "#rrggbb", as 0x00A0FF
    // gives "#00a0ff". An unknown WMode falls back to "window", and the default background is
    // null.
    for (const auto &c : cases) {
        TFlashPlayerControl control;
        c.set(control);
        EXPECT_EQ(control.engineConfig().value(QLatin1String(c.key)), c.value) << c.name;
    }
}

TEST(FlashControlProperties, NumberAndNameFormsStayInStep)
{
    TFlashPlayerControl control;
    // Setting either form updates the other. Quality 0 reads back as "Low", and "AutoHigh" sets 3.
    // "Best" has no number, so the number stays 3. Scale names are matched regardless of case, so
    // "exactfit" gives ScaleMode 2.
    control.SetQuality(0);
    EXPECT_EQ(control.Quality2(), QStringLiteral("Low"));
    control.SetQuality2(QStringLiteral("AutoHigh"));
    EXPECT_EQ(control.Quality(), 3);
    control.SetQuality2(QStringLiteral("Best"));
    EXPECT_EQ(control.Quality(), 3) << "Best has no Quality number; the number stays";
    control.SetScaleMode(1);
    EXPECT_EQ(control.Scale(), QStringLiteral("NoBorder"));
    control.SetScale(QStringLiteral("exactfit"));
    EXPECT_EQ(control.ScaleMode(), 2);
}

} // namespace

// Drawing through a software OpenGL costs each player hundreds of megabytes,
// so such renderers and an OpenGL that cannot be had mean software drawing.
TEST(FlashEngineRendering, SoftwareRasterisersAreRecognisedByTheirNames)
{
    namespace R = velorix::EngineSetup;
    // An empty renderer name counts as software, as when no OpenGL name could be had.
    const struct { const char *renderer; bool software; } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(R::isSoftwareRenderer(c.renderer), c.software) << c.renderer;

    const struct { const char *setting; R::Rendering rendering; } settings[] = {
        {"gpu", R::Rendering::Gpu}, {" Software ", R::Rendering::Software}, {"", R::Rendering::Automatic},
        {"auto", R::Rendering::Automatic}, {"opengl", R::Rendering::Automatic},
    };
    // The setting is trimmed and matched regardless of case. An empty or unknown value, such as
    // "opengl", gives Automatic.
    for (const auto &s : settings)
        EXPECT_EQ(R::engineRendering(QString::fromUtf8(s.setting)), s.rendering) << s.setting;
}

// The picture viewer's engine against a fake window: fit level, window
// sizes, zooming, dragging, maximising, the loading text, the memory limit
// and pictures of every kind, sound and damaged.

#include "JpegFixtures.h"

#include <Settings.h>
#include <uJpegViewer.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velorix;
using velorix::test::JpegOptions;

namespace {

// A 1280 × 1024 screen with a 30-pixel taskbar at the bottom and a frame
// of 50 pixels, as the engine's worked examples have it.
class FakeWindow : public JpegViewerWindow
{
public:
    QSize client{870, 590};
    int frame = 50;
    QRect work{0, 0, 1280, 994};
    bool maximized = false;
    bool maximizeButton = true;
    int repaints = 0;
    int failures = 0;

    QSize clientSize() const override { return client; }
    int frameHeight() const override { return frame; }
    void setClientSize(const QSize &size) override { client = size; }
    void removeMaximizeButton() override { maximizeButton = false; }
    bool isMaximized() const override { return maximized; }
    QRect workArea() const override { return work; }
    void repaint() override { ++repaints; }
    void pictureFailed() override { ++failures; }

    void maximize()
    {
        maximized = true;
        client = QSize(work.width(), work.height() - frame);
    }
};

// A picture that announces `width` × `height` but carries the data of a
// small one: what the layout needs is in the header alone.
QByteArray announcing(int width, int height)
{
    return test::withFrameSize(test::jpegPicture(16, 16, 3), width, height);
}

std::unique_ptr<TJpegViewer> open(const QByteArray &data, FakeWindow &window,
                                  qint64 limit = TJpegViewer::DefaultMemoryLimit,
                                  bool threaded = false)
{
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadOnly);
    TJpegViewer::Options options;
    options.memoryLimit = limit;
    options.threaded = threaded;
    return std::make_unique<TJpegViewer>(stream, window, options);
}

QRect rect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

TEST(JpegViewerLayout, OpensAtTheLargestLevelThatFitsAndSizesTheWindow)
{
    struct Case
    {
        const char *what;
        QSize picture;
        int fitLevel;
        QSize client;
        bool maximizeButton;
    };
    const Case cases[] = {
        {"a map that fits at 1/8", {6000, 4000}, 1, {750, 500}, true},
        {"sizes at 1/8 rounded up", {6001, 4001}, 1, {751, 501}, true},
        {"a picture that fits at full size", {640, 480}, 4, {640, 480}, false},
        {"a picture that fits at 1/2", {2000, 1500}, 3, {1000, 750}, true},
        {"a panorama too wide even at 1/8", {16384, 512}, 0, {1278, 40}, true},
        {"a half rounded to the even neighbour", {10272, 856}, 0, {1278, 106}, true},
        {"a scroll too tall even at 1/8", {1000, 8000}, 0, {118, 944}, true},
        {"too wide and tall, the height tighter", {20000, 16000}, 0, {1180, 944}, true},
        {"too wide and tall, the width tighter", {24000, 9000}, 0, {1278, 479}, true},
    };
    for (const Case &c : cases) {
        FakeWindow window;
        const auto viewer = open(announcing(c.picture.width(), c.picture.height()), window);
        EXPECT_EQ(viewer->FitLevel(), c.fitLevel) << c.what;
        EXPECT_EQ(viewer->Level(), c.fitLevel) << c.what;
        EXPECT_EQ(window.client, c.client) << c.what;
        EXPECT_EQ(viewer->Dest(), QRect(QPoint(0, 0), c.client)) << c.what;
        EXPECT_EQ(window.maximizeButton, c.maximizeButton) << c.what;
    }
}

TEST(JpegViewerLayout, ZoomsAboutTheCentreBetweenFitAndFullSize)
{
    FakeWindow window;
    const auto viewer = open(announcing(6000, 4000), window);
    EXPECT_FALSE(viewer->ZoomOut()) << "zooming out stops at the fit level";

    ASSERT_TRUE(viewer->ZoomIn());
    EXPECT_EQ(viewer->Level(), 2);
    EXPECT_EQ(viewer->Dest(), rect(-375, -250, 1125, 750));

    ASSERT_TRUE(viewer->ZoomIn());
    EXPECT_EQ(viewer->Dest(), rect(-1125, -750, 1875, 1250));
    ASSERT_TRUE(viewer->ZoomIn());
    EXPECT_EQ(viewer->Level(), 4);
    EXPECT_EQ(viewer->Dest(), rect(-2625, -1750, 3375, 2250));
    EXPECT_FALSE(viewer->ZoomIn()) << "full size is the largest level";

    ASSERT_TRUE(viewer->ZoomOut());
    ASSERT_TRUE(viewer->ZoomOut());
    ASSERT_TRUE(viewer->ZoomOut());
    EXPECT_EQ(viewer->Level(), 1);
    EXPECT_EQ(viewer->Dest(), rect(0, 0, 750, 500));
}

TEST(JpegViewerLayout, ZoomingOutToLevelZeroFitsTheScreenAgain)
{
    FakeWindow window;
    const auto viewer = open(announcing(16384, 512), window);
    ASSERT_TRUE(viewer->ZoomIn());
    EXPECT_EQ(viewer->Level(), 1);
    EXPECT_EQ(viewer->Dest().size(), QSize(2048, 64));
    ASSERT_TRUE(viewer->ZoomOut());
    EXPECT_EQ(viewer->Level(), 0);
    EXPECT_EQ(viewer->Dest(), rect(0, 0, 1278, 40));
}

TEST(JpegViewerLayout, DraggingStopsAtEachEdgeAndMovesBackAtOnce)
{
    struct Step
    {
        int x, y;
        QRect dest;
    };
    struct Case
    {
        const char *what;
        QSize picture;
        bool maximize;
        QPoint down;
        std::vector<Step> moves;
    };
    const Case cases[] = {
        {"larger than the window, left beyond its right edge", {6000, 4000}, false, {100, 100},
         {{-400, 100, rect(-750, -250, 750, 750)},
          {-390, 100, rect(-740, -250, 760, 750)},
          {-390, 700, rect(-740, 0, 760, 1000)},
          {-390, 690, rect(-740, -10, 760, 990)}}},
        {"narrower than the window, moved anywhere inside it", {800, 6000}, true, {0, 0},
         {{-600, 0, rect(0, -278, 200, 1222)},
          {-590, 0, rect(10, -278, 210, 1222)},
          {2000, 0, rect(1080, -278, 1280, 1222)},
          {1990, 0, rect(1070, -278, 1270, 1222)}}},
    };
    for (const Case &c : cases) {
        FakeWindow window;
        const auto viewer = open(announcing(c.picture.width(), c.picture.height()), window);
        if (c.maximize) {
            window.maximize();
            ASSERT_TRUE(viewer->Resized()) << c.what;
        } else {
            ASSERT_TRUE(viewer->ZoomIn()) << c.what;
        }
        ASSERT_EQ(viewer->Level(), viewer->FitLevel() + 1) << c.what;
        viewer->MouseDown(c.down.x(), c.down.y());
        for (const Step &step : c.moves) {
            viewer->MouseMove(step.x, step.y);
            EXPECT_EQ(viewer->Dest(), step.dest) << c.what << " at " << step.x << ", " << step.y;
        }
    }
}

TEST(JpegViewerLayout, ADragGoesOnFromWhereTheLastOneEnded)
{
    FakeWindow window;
    const auto viewer = open(announcing(6000, 4000), window);
    ASSERT_TRUE(viewer->ZoomIn());
    viewer->MouseDown(300, 300);
    viewer->MouseMove(250, 280);
    viewer->MouseUp(250, 280);
    EXPECT_EQ(viewer->Dest(), rect(-425, -270, 1075, 730));
    viewer->MouseMove(0, 0);
    EXPECT_EQ(viewer->Dest(), rect(-425, -270, 1075, 730)) << "no drag without the button";
    viewer->MouseDown(100, 100);
    viewer->MouseMove(110, 90);
    EXPECT_EQ(viewer->Dest(), rect(-415, -280, 1085, 720));
}

TEST(JpegViewerLayout, APictureAtItsFitLevelCannotBeDragged)
{
    FakeWindow window;
    const auto viewer = open(announcing(6000, 4000), window);
    viewer->MouseDown(100, 100);
    viewer->MouseMove(10, 10);
    EXPECT_EQ(viewer->Dest(), rect(0, 0, 750, 500));
}

// A window resized by its edges: the picture keeps its size (never
// stretched), is centred in a larger client area and, in a smaller one, can
// be dragged until each of its edges has been in view.
TEST(JpegViewerLayout, AWindowResizedByItsEdgesNeitherStretchesNorHidesThePicture)
{
    struct Case
    {
        const char *what;
        QSize picture;
        QSize client;
        QRect dest;
        bool draggable;
    };
    const Case cases[] = {
        {"widened at the fit level", {6000, 4000}, {950, 600}, rect(100, 50, 850, 550), false},
        {"shrunk at the fit level", {6000, 4000}, {500, 300}, rect(0, 0, 750, 500), true},
        {"narrower only", {6000, 4000}, {700, 500}, rect(0, 0, 750, 500), true},
        {"shown at full size, shrunk", {640, 480}, {400, 300}, rect(0, 0, 640, 480), true},
        {"fitted to the screen, shrunk", {16384, 512}, {600, 40}, rect(0, 0, 1278, 40), true},
        // As wide as the client: the width's rule holds it at the bottom.
        {"fitted to the screen, taller", {16384, 512}, {1278, 200}, rect(0, 160, 1278, 200), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow window;
        const auto viewer = open(announcing(c.picture.width(), c.picture.height()), window);
        const int level = viewer->Level();
        const QSize drawn = viewer->Dest().size();
        window.client = c.client;
        viewer->Resized();
        EXPECT_EQ(viewer->Level(), level);
        EXPECT_EQ(viewer->Dest(), c.dest);
        EXPECT_EQ(viewer->Dest().size(), drawn) << "stretched";
        EXPECT_EQ(viewer->CanDrag(), c.draggable);
        if (!c.draggable)
            continue;
        // Dragged as far as it goes each way: on an axis where the picture is
        // larger its far edge and then its near edge come into view; where
        // it is not, it stays whole in view.
        const auto inView = [](int low, int size, int display, bool far) {
            if (size > display)
                return far ? low + size == display : low == 0;
            return low >= 0 && low + size <= display;
        };
        viewer->MouseDown(500, 500);
        viewer->MouseMove(500 - 5000, 500 - 5000);
        viewer->MouseUp(500 - 5000, 500 - 5000);
        EXPECT_TRUE(inView(viewer->Dest().left(), drawn.width(), c.client.width(), true)) << viewer->Dest().left();
        EXPECT_TRUE(inView(viewer->Dest().top(), drawn.height(), c.client.height(), true)) << viewer->Dest().top();
        viewer->MouseDown(0, 0);
        viewer->MouseMove(5000, 5000);
        viewer->MouseUp(5000, 5000);
        EXPECT_TRUE(inView(viewer->Dest().left(), drawn.width(), c.client.width(), false)) << viewer->Dest().left();
        EXPECT_TRUE(inView(viewer->Dest().top(), drawn.height(), c.client.height(), false)) << viewer->Dest().top();
    }
}

TEST(JpegViewerLayout, MaximisingAtTheFitLevelZoomsInAndRestoringZoomsOut)
{
    FakeWindow window;
    const auto viewer = open(announcing(6000, 4000), window);
    const QSize restored = window.client;

    window.maximize();
    EXPECT_TRUE(viewer->Resized());
    EXPECT_EQ(viewer->Level(), 2);
    // The window manager may resize a maximised window once more.
    EXPECT_FALSE(viewer->Resized());
    EXPECT_EQ(viewer->Level(), 2);

    window.maximized = false;
    window.client = restored;
    EXPECT_TRUE(viewer->Resized());
    EXPECT_EQ(viewer->Level(), 1);
    EXPECT_EQ(viewer->Dest(), rect(0, 0, 750, 500));

    // Maximised above the fit level: the level stays, and so on restoring.
    ASSERT_TRUE(viewer->ZoomIn());
    ASSERT_TRUE(viewer->ZoomIn());
    window.maximize();
    EXPECT_FALSE(viewer->Resized());
    EXPECT_EQ(viewer->Level(), 3);
    window.maximized = false;
    window.client = restored;
    EXPECT_FALSE(viewer->Resized());
    EXPECT_EQ(viewer->Level(), 3);
}

TEST(JpegViewerLayout, APictureShownAtFullSizeNeverZooms)
{
    FakeWindow window;
    const auto viewer = open(announcing(640, 480), window);
    EXPECT_FALSE(viewer->ZoomIn());
    EXPECT_FALSE(viewer->ZoomOut());
    window.maximize();
    EXPECT_FALSE(viewer->Resized());
    EXPECT_EQ(viewer->Level(), 4);
}

TEST(JpegViewerLayout, TheLoadingTextSitsInTheMiddleOfTheDisplayArea)
{
    struct Case
    {
        QSize picture;
        QRect rect;
        QPoint text;
    };
    const Case cases[] = {
        {{6000, 4000}, rect(-10, -10, 760, 510), {305, 230}},
        // 375.5 and 250.5: halves go to the even neighbour.
        {{6001, 4001}, rect(-10, -10, 761, 511), {306, 230}},
    };
    for (const Case &c : cases) {
        FakeWindow window;
        const auto viewer = open(announcing(c.picture.width(), c.picture.height()), window);
        EXPECT_EQ(viewer->loadingRect(), c.rect);
        EXPECT_EQ(viewer->loadingTextPosition(), c.text);
    }
}

TEST(JpegViewerMemory, LevelsBeyondTheLimitAreNotOffered)
{
    struct Case
    {
        const char *what;
        QSize picture;
        qint64 limit;
        int maxLevel; // 0: cannot be shown
    };
    const Case cases[] = {
        {"full size 96 MB allowed", {6000, 4000}, 96'000'000, 4},
        {"full size just over", {6000, 4000}, 95'999'999, 3},
        {"only 1/8 allowed", {6000, 4000}, 1'500'000, 1},
        {"not even 1/8", {6000, 4000}, 1'499'999, 0},
        {"65500 × 65500 announced", {65500, 65500}, 64 << 20, 0},
        {"65500 × 65500 under the default limit", {65500, 65500}, TJpegViewer::DefaultMemoryLimit, 1},
    };
    for (const Case &c : cases) {
        FakeWindow window;
        QBuffer stream;
        // The header alone: nothing to decode in the threaded engine's worker
        // before the test checks the levels.
        QByteArray data = announcing(c.picture.width(), c.picture.height());
        stream.setData(data);
        stream.open(QIODevice::ReadOnly);
        TJpegViewer::Options options;
        options.memoryLimit = c.limit;
        if (c.maxLevel == 0) {
            EXPECT_THROW((TJpegViewer{stream, window, options}), JpegLoadError) << c.what;
            continue;
        }
        TJpegViewer viewer(stream, window, options);
        EXPECT_EQ(viewer.MaxLevel(), c.maxLevel) << c.what;
        while (viewer.ZoomIn()) {
        }
        EXPECT_EQ(viewer.Level(), c.maxLevel) << c.what;
        viewer.waitForDecoding();
        EXPECT_EQ(viewer.picture().size(), viewer.sizeAt(c.maxLevel)) << c.what;
    }
}

TEST(JpegViewerMemory, TheLimitIsASetting)
{
    const struct
    {
        const char *value; // nullptr: not set
        qint64 limit;
    } cases[] = {
        {nullptr, TJpegViewer::DefaultMemoryLimit},
        {"1048576", 1048576},
        {" 2048 ", 2048},
        {"0", TJpegViewer::DefaultMemoryLimit},
        {"-5", TJpegViewer::DefaultMemoryLimit},
        {"plenty", TJpegViewer::DefaultMemoryLimit},
    };
    for (const auto &c : cases) {
        MemorySettings settings;
        if (c.value)
            settings.setValue(QStringLiteral("GeneralSettings"), QStringLiteral("MaxPictureBytes"),
                              QString::fromLatin1(c.value));
        EXPECT_EQ(TJpegViewer::MemoryLimit(settings), c.limit) << (c.value ? c.value : "(not set)");
    }
}

TEST(JpegViewerPictures, EveryKindOpensAndDecodesAsWritten)
{
    struct Case
    {
        const char *what;
        JpegOptions options;
    };
    const auto with = [](auto change) {
        JpegOptions options;
        options.width = 203;
        options.height = 141;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"baseline 4:2:0", with([](JpegOptions &) {})},
        {"progressive", with([](JpegOptions &o) { o.progressive = true; })},
        {"arithmetic-coded", with([](JpegOptions &o) { o.arithmetic = true; })},
        {"progressive and arithmetic", with([](JpegOptions &o) { o.progressive = o.arithmetic = true; })},
        {"greyscale", with([](JpegOptions &o) { o.components = 1; })},
        {"CMYK", with([](JpegOptions &o) { o.components = 4; })},
        {"4:2:2", with([](JpegOptions &o) { o.hSampling = 2, o.vSampling = 1; })},
        {"4:4:0", with([](JpegOptions &o) { o.hSampling = 1, o.vSampling = 2; })},
        {"4:4:4", with([](JpegOptions &o) { o.hSampling = 1, o.vSampling = 1; })},
        {"restart markers", with([](JpegOptions &o) { o.restartRows = 1; })},
        {"EXIF data", with([](JpegOptions &o) { o.exif = true; })},
        {"odd sizes", with([](JpegOptions &o) { o.width = 33, o.height = 17; })},
        {"one pixel", with([](JpegOptions &o) { o.width = o.height = 1; })},
    };
    for (const Case &c : cases) {
        const QByteArray data = test::jpegWith(c.options);
        FakeWindow window;
        std::unique_ptr<TJpegViewer> viewer;
        ASSERT_NO_THROW(viewer = open(data, window)) << c.what;
        EXPECT_EQ(viewer->header().fullSize, QSize(c.options.width, c.options.height)) << c.what;
        // libjpeg's scaled size is the fraction rounded up.
        const QSize eighth((c.options.width + 7) / 8, (c.options.height + 7) / 8);
        EXPECT_EQ(viewer->sizeAt(1), eighth) << c.what;
        const QImage shown = viewer->picture();
        EXPECT_EQ(shown.size(), viewer->sizeAt(viewer->Level())) << c.what;
        EXPECT_FALSE(viewer->pictureDamaged()) << c.what;

        // The colours as Qt's own reader sees the same file.
        const QImage full = JpegDecoder::decode(data, 1, JpegDecoder::Quality::Accurate).image;
        const QImage reference = QImage::fromData(data, "JPEG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(full.size(), reference.size()) << c.what;
        const QImage ours = full.convertToFormat(QImage::Format_RGB32);
        double difference = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = ours.pixel(x, y), b = reference.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                              + std::abs(qBlue(a) - qBlue(b));
            }
        EXPECT_LT(difference / (3.0 * ours.width() * ours.height()), 3.0) << c.what;
    }
}

TEST(JpegViewerPictures, WhatCannotBeReadGetsNoViewer)
{
    struct Case
    {
        const char *what;
        QByteArray data;
    };
    const QByteArray sound = test::jpegPicture(40, 30, 3);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a JPEG", QByteArray("GIF89a and some more bytes")},
        {"only the start marker", sound.left(2)},
        {"12-bit samples", test::withPrecision(sound, 12)},
        {"no width", test::withFrameSize(sound, 0, 30)},
    };
    for (const Case &c : cases) {
        FakeWindow window;
        EXPECT_THROW(open(c.data, window), JpegLoadError) << c.what;
    }
}

TEST(JpegViewerPictures, AHeaderCutAnywhereNeitherCrashesNorHangs)
{
    const QByteArray sound = test::jpegPicture(40, 30, 3);
    // The scan header ends where the entropy-coded data begins: FF DA, then
    // its length.
    const int scan = int(sound.indexOf("\xFF\xDA"));
    ASSERT_GT(scan, 0);
    const int scanEnd = scan + 2 + (uchar(sound.at(scan + 2)) << 8 | uchar(sound.at(scan + 3)));
    // The scan header's last three bytes (spectral selection and successive
    // approximation, unused by a baseline scan) may go: libjpeg reads the
    // bytes of the end marker it puts at a cut in their place.
    const int headerComplete = scanEnd - 3;
    for (int length = 0; length <= scanEnd + 8; ++length) {
        FakeWindow window;
        if (length < headerComplete) {
            EXPECT_THROW(open(sound.left(length), window), JpegLoadError) << "cut at " << length;
            continue;
        }
        std::unique_ptr<TJpegViewer> viewer;
        ASSERT_NO_THROW(viewer = open(sound.left(length), window)) << "cut at " << length;
        EXPECT_TRUE(viewer->pictureDamaged()) << "cut at " << length;
        EXPECT_EQ(viewer->picture().size(), QSize(40, 30));
    }
}

TEST(JpegViewerPictures, ADamagedPictureShowsWhatDecodes)
{
    JpegOptions options;
    options.width = 256;
    options.height = 256;
    const QByteArray sound = test::jpegWith(options);
    const int data = int(sound.indexOf("\xFF\xDA")) + 14;

    struct Case
    {
        const char *what;
        QByteArray damaged;
        bool bottomGrey; // the last row never decoded
    };
    QByteArray badCodes = sound;
    // 0xFF 0x00 is a stuffed zero; runs of ones are no valid Huffman codes
    // in the tables libjpeg writes.
    for (int i = sound.size() / 2; i < sound.size() / 2 + 40; i += 2) {
        badCodes[i] = char(0xFF);
        badCodes[i + 1] = char(0x00);
    }
    const Case cases[] = {
        {"cut in the middle of its data", sound.left((sound.size() + data) / 2), true},
        {"bad Huffman codes", badCodes, false},
    };
    for (const Case &c : cases) {
        const JpegDecoder::Result result = JpegDecoder::decode(c.damaged, 1, JpegDecoder::Quality::Fast);
        ASSERT_FALSE(result.image.isNull()) << c.what;
        EXPECT_TRUE(result.damaged) << c.what;
        const QImage picture = result.image;
        const QImage whole = JpegDecoder::decode(sound, 1, JpegDecoder::Quality::Fast).image;
        EXPECT_EQ(picture.copy(0, 0, 256, 8), whole.copy(0, 0, 256, 8)) << c.what << ": the top decodes";
        if (c.bottomGrey) {
            EXPECT_EQ(picture.pixel(128, 255), qRgb(0x80, 0x80, 0x80)) << c.what;
        }
        FakeWindow window;
        EXPECT_NO_THROW(open(c.damaged, window)) << c.what;
    }
}

// A picture's decoding may take no more work than its bytes can stand for:
// a header that claims more than the data backs is damage, not a picture.
TEST(JpegViewerPictures, DataThatCannotBackItsSizeIsRefusedAsDamaged)
{
    const QByteArray flat = test::flatProgressive(2048);
    const QByteArray bombs[] = {test::arithmeticSizeBomb(), test::repeatedScanBomb()};
    ASSERT_LT(bombs[0].size(), 4096);
    for (const QByteArray &bomb : bombs) {
        SCOPED_TRACE(bomb.size());
        // At the scale the viewer opens it, and at the largest it offers.
        for (const int denominator : {8, 2}) {
            const JpegDecoder::Result result = JpegDecoder::decode(bomb, denominator, JpegDecoder::Quality::Fast,
                                                                   TJpegViewer::DefaultMemoryLimit);
            EXPECT_TRUE(result.damaged) << denominator;
            EXPECT_TRUE(result.image.isNull()) << denominator;
            EXPECT_TRUE(result.error.contains(QLatin1String("cannot hold"))) << qPrintable(result.error);
        }
        FakeWindow window;
        EXPECT_THROW(open(bomb, window), JpegLoadError);
    }

    // Sound pictures with few bytes for many blocks stay within the bound:
    // flat areas in every coding, the repeated picture without its repeats.
    JpegOptions arithmetic;
    arithmetic.width = 4000;
    arithmetic.height = 3000;
    arithmetic.arithmetic = true;
    const QByteArray flatArithmetic =
        test::jpegWith(arithmetic, [](int, unsigned char *row) { std::fill(row, row + 3 * 4000, 255); });
    JpegOptions sequential = arithmetic;
    sequential.arithmetic = false;
    const QByteArray flatSequential =
        test::jpegWith(sequential, [](int, unsigned char *row) { std::fill(row, row + 3 * 4000, 255); });
    for (const QByteArray &sound : {flat, flatArithmetic, flatSequential}) {
        const JpegDecoder::Result result = JpegDecoder::decode(sound, 8, JpegDecoder::Quality::Fast);
        EXPECT_FALSE(result.image.isNull()) << sound.size();
        EXPECT_FALSE(result.damaged) << sound.size() << ": " << qPrintable(result.error);
    }
}

TEST(JpegViewerThreads, DecodesOnAWorkerAndKeepsThePictureForPaintingAndDragging)
{
    FakeWindow window;
    const auto viewer = open(test::jpegPicture(3000, 2000, 3), window, TJpegViewer::DefaultMemoryLimit, true);
    viewer->waitForDecoding();
    ASSERT_FALSE(viewer->isLoading());
    EXPECT_EQ(viewer->picture().size(), QSize(750, 500));

    // Two steps at once: the newest level is the one shown.
    ASSERT_TRUE(viewer->ZoomIn());
    ASSERT_TRUE(viewer->ZoomIn());
    EXPECT_TRUE(viewer->isLoading());
    QImage canvas(window.client, QImage::Format_RGB32);
    canvas.fill(Qt::blue);
    {
        QPainter painter(&canvas);
        viewer->Draw(painter);
    }
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255)) << "the loading text's white rectangle";
    viewer->waitForDecoding();
    ASSERT_FALSE(viewer->isLoading());
    EXPECT_EQ(viewer->picture().size(), QSize(3000, 2000));

    const int decodes = viewer->decodeCount();
    viewer->MouseDown(100, 100);
    for (int x = 100; x > -400; x -= 50) {
        viewer->MouseMove(x, 100);
        QPainter painter(&canvas);
        viewer->Draw(painter);
    }
    viewer->MouseUp(-400, 100);
    EXPECT_EQ(viewer->decodeCount(), decodes);
    EXPECT_EQ(window.failures, 0);
}

TEST(JpegViewerThreads, ClosingDuringADecodeIsSafe)
{
    FakeWindow window;
    auto viewer = open(test::jpegPicture(3000, 2000, 3), window, TJpegViewer::DefaultMemoryLimit, true);
    viewer->ZoomIn();
    viewer->ZoomIn();
    viewer->ZoomIn();
    viewer.reset();
    // A result posted before the engine went must not reach it.
    const int repaints = window.repaints;
    QCoreApplication::processEvents();
    EXPECT_EQ(window.repaints, repaints);
}

// Landscape and portrait pictures on pages of both orientations: the axis
// with less room decides, so the picture stays on the page (10 from its
// left and top, at least 20 from its right and bottom) with its shape.
TEST(JpegViewerPrinting, ThePictureFitsThePageWithItsAspectKept)
{
    struct Case
    {
        QSize picture;
        QSize page;
        float k;
        QRect rect;
    };
    const Case cases[] = {
        // Landscape on portrait: the width decides (4770 / 1600).
        {{1600, 1200}, {4800, 6800}, 2.98125f, rect(10, 10, 4780, 3588)},
        // Portrait on portrait: the width decides too (4770 / 1200, not the
        // height's 6770 / 1600, which would run 300 past the page's width).
        {{1200, 1600}, {4800, 6800}, 3.975f, rect(10, 10, 4780, 6370)},
        // Landscape on landscape: the height decides.
        {{1600, 1200}, {6800, 4800}, 3.975f, rect(10, 10, 6370, 4780)},
        // Portrait on landscape: the height decides.
        {{1200, 1600}, {6800, 4800}, 2.98125f, rect(10, 10, 3588, 4780)},
        // A small picture grows to the page.
        {{400, 300}, {4800, 6800}, 11.925f, rect(10, 10, 4780, 3588)},
        // A page with no room left: nothing to draw into.
        {{5, 4}, {100, 2}, 0.0f, rect(10, 10, 10, 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " on "
                                        << c.page.width() << "x" << c.page.height());
        const PrintPlacement placement = printPlacement(c.picture, c.page);
        EXPECT_FLOAT_EQ(placement.k, c.k);
        EXPECT_EQ(placement.rect(), c.rect);
        EXPECT_LE(placement.right, std::max(10, c.page.width() - 20));
        EXPECT_LE(placement.bottom, std::max(10, c.page.height() - 20));
        // The shape within a pixel's rounding.
        if (placement.k > 0) {
            EXPECT_NEAR(double(placement.rect().width()) / placement.rect().height(),
                        double(c.picture.width()) / c.picture.height(), 1.0 / placement.rect().height());
        }
    }
}

int main(int argc, char **argv)
{
    // The loading text needs fonts; the threaded engine an event loop.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

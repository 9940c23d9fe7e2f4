// Two overlapping windows of ours, the lower one covering the whole screen:
// read back from the screen both by the X server's own picture of the root
// window and by xwd, which reads window by window through their colormaps.
// Both must show the upper window, with and without a compositing manager.
#include "EventLoopWait.h"
#include "ScreenColormap.h"
#include "TestDisplay.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace velorix {
namespace {

/// The share of red pixels in `image`.
double redShare(const QImage &image)
{
    // A null image, as xwdRoot returns on failure, counts as no red, so a polling predicate simply
    // keeps waiting.
    if (image.isNull())
        return 0;
    qint64 red = 0;
    qint64 all = 0;
    // Only every third pixel in each direction is sampled: a 400 by 300 cut gives 134 by 100 =
    // 13400 samples, and the ratio keeps the 0.9 threshold independent of size.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb pixel = image.pixel(x, y);
            // A pixel counts as red only when clearly saturated (red above 200, green and blue
            // below 60), which the label's #ff0000 background meets with margin.
            red += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
            ++all;
        }
    }
    return double(red) / double(all);
}

/// `xwd -root` cut to `rect`; a null image when xwd failed or wrote a
/// layout other than 32 bits a pixel.
QImage xwdRoot(const QRect &rect)
{
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    // A hung or failing xwd yields a null image after at most 20 seconds.
    if (!xwd.waitForFinished(20000) || xwd.exitCode() != 0)
        return {};
    const QByteArray dump = xwd.readAllStandardOutput();
    // The header fields read below reach index 19, bytes 76 to 79, so a shorter dump cannot hold
    // them.
    if (dump.size() < 100)
        return {};
    // Each XWD header field is a 32-bit big-endian word, and field n sits at byte 4 * n.
    const auto field = [&](int index) { return qFromBigEndian<quint32>(dump.constData() + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11),
                  bytesPerLine = field(12), colours = field(19);
    // Pixel data follows the header and the colormap entries of 12 bytes each; for example, a
    // 100-byte header and 256 colours put it at byte 3172.
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    // Only 32 bits a pixel can be wrapped as Format_RGB32, and the size check keeps the image from
    // reading past the captured bytes.
    if (bitsPerPixel != 32 || pixels + qint64(bytesPerLine) * height > dump.size())
        return {};
    // This QImage only wraps dump's bytes, and copy(rect) makes an image owning its pixels before
    // dump goes away.
    const QImage whole(reinterpret_cast<const uchar *>(dump.constData() + pixels), int(width), int(height),
                       int(bytesPerLine), QImage::Format_RGB32);
    return whole.copy(rect);
}

// One desktop setup: name becomes the test's suffix, and compositor says whether xcompmgr runs
// during the test.
struct Desktop
{
    const char *name;
    bool compositor;
};

// Lets gtest print the parameter by its name in failure messages.
void PrintTo(const Desktop &desktop, std::ostream *out)
{
    *out << desktop.name;
}

class ScreenColormapTest : public ::testing::TestWithParam<Desktop>
{
protected:
    void SetUp() override
    {
        // Non-X platforms skip rather than fail, since both readbacks need an X display.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty()) << "xwd is not installed";
        if (GetParam().compositor) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
                << "xcompmgr is not installed";
            compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(compositor.waitForStarted());
            // A fixed pause after xcompmgr starts, before any window is shown.
            QThread::msleep(500);
        }
    }

    void TearDown() override
    {
        // Only the compositing case started the process; terminating and waiting keeps it from
        // outliving the test.
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished();
        }
    }

    QProcess compositor;
};

TEST_P(ScreenColormapTest, ALaterWindowOverAWholeScreenWindowReadsBackFromTheScreen)
{
    TestDisplay display;
    ASSERT_TRUE(display.isOpen());

    auto shell = std::make_unique<QMainWindow>();
    shell->setCentralWidget(new QLabel(QStringLiteral("shell")));
    shell->showMaximized();
    // The lower window must be exposed and its frame as large as the work area before the upper
    // one is created, so the red window is truly the later one over a whole-screen window.
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return shell->windowHandle()->isExposed()
                && shell->frameGeometry().size() == shell->screen()->availableGeometry().size();
        },
        10000))
        << "the first window never covered the work area";

    auto viewer = std::make_unique<QMainWindow>();
    auto *label = new QLabel(QStringLiteral("viewer"));
    label->setStyleSheet(QStringLiteral("background: #ff0000"));
    viewer->setCentralWidget(label);
    viewer->menuBar()->addMenu(QStringLiteral("File"));
    viewer->resize(400, 300);
    viewer->show();
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->windowHandle()->isExposed(); }, 10000));

    // Recomputed on each poll, because the viewer may still move after it is first exposed.
    const auto labelOnScreen = [&] { return QRect(label->mapToGlobal(QPoint(0, 0)), label->size()); };
    // Polls for up to 5 seconds until more than 90% of the sampled pixels under the label read
    // red.
    EXPECT_TRUE(test::runEventsUntil([&] { return redShare(display.screenImage(labelOnScreen())) > 0.9; }, 5000))
        << "the root window's picture: red share " << redShare(display.screenImage(labelOnScreen()));
    QImage captured;
    EXPECT_TRUE(test::runEventsUntil(
        [&] {
            // Each poll runs a fresh xwd, and the last capture is kept for the failure message.
            captured = xwdRoot(labelOnScreen());
            return redShare(captured) > 0.9;
        },
        5000))
        << "xwd -root: red share " << redShare(captured);
}

// Runs the test once per Desktop, with the name as the suffix, e.g. /Compositing.
INSTANTIATE_TEST_SUITE_P(Desktops, ScreenColormapTest,
                         ::testing::Values(Desktop{"PlainWindowManager", false}, Desktop{"Compositing", true}),
                         [](const ::testing::TestParamInfo<Desktop> &info) { return std::string(info.param.name); });

} // namespace
} // namespace velorix

int main(int argc, char **argv)
{
    // The application exists before any test runs, so SetUp can ask for the platform name.
    QApplication app(argc, argv);
    velorix::useScreenColormap();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

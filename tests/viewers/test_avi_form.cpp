// The video window with the real media framework, opened through the
// player set as the shell opens it: its size from the picture, the resize
// rule, the playback states as the frames reaching the video output show
// them, closing, files without a picture or damaged ones, and a window
// opened and closed many times.

#include "AviFrm.h"
#include "TestDisplay.h"
#include "VideoSurface.h"
#include "ViewerFactories.h"
#include "ViewerHost.h"
#include "uPlayerSet.h"
#include "uVideoViewer.h"

#include <CanRenderVideo.h>
#include <RecordingMessenger.h>
#include <VideoFixtures.h>
#include <VideoPlayback.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <EventLoopWait.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

using namespace velorix;
using velorix::test::AviSpec;

namespace {

// The first file of a process loads the decoders: seconds on a busy machine.
constexpr int LoadMs = 60000;
constexpr int WaitMs = 20000;

bool waitUntil(const std::function<bool()> &done, int timeoutMs = WaitMs)
{
    return velorix::test::runEventsUntil(done, timeoutMs);
}

// Lets time pass with the event loop running.
void runFor(int ms)
{
    velorix::test::runEventsUntil([] { return false; }, ms);
}

// The start times (µs) of the pictures the video output receives.
struct FrameLog
{
    explicit FrameLog(VideoSurface *output)
    {
        QObject::connect(output, &VideoSurface::frameReceived, output, [this](qint64 t) { times.push_back(t); });
    }
    bool waitFor(const std::function<bool(qint64)> &match, int timeoutMs = WaitMs)
    {
        return waitUntil([&] { return std::any_of(times.begin(), times.end(), match); }, timeoutMs);
    }
    qint64 last() const { return times.empty() ? -1 : times.back(); }
    std::vector<qint64> times;
};

// Closed from the test's body, outside any event loop, a window's deferred
// deletion waits for an explicit request.
bool deleted(const QPointer<TAviForm> &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
}

std::size_t threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : -1;
}

class AviForm : public ::testing::Test, public test::ViewerHost
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeFolders({"video"}));
        makePlayers();
        players->setVideoRenderTest([](const QString &path) { return CanRenderVideo(path, LoadMs); });
    }

    void TearDown() override { closeAll(); }

    // A fixture in the video folder; 2 s at 10 pictures a second by default.
    void make(const QString &name, AviSpec spec = {"mjpeg", "pcm_s16le", {320, 240}, 10, 2.0})
    {
        QString error;
        ASSERT_TRUE(velorix::test::makeAvi(app + "data/video/" + name, spec, &error)) << error.toStdString();
    }

    // Opens `name` through the player set; the window shown, or null.
    TAviForm *open(const QString &name, const QString &object = QStringLiteral("Волна"))
    {
        const int result = players->Open(name, QStringLiteral("video"), object, QString());
        EXPECT_EQ(result, PlayerSet::Opened);
        TAviForm *opened = form<TAviForm>(object + QStringLiteral("Видео"));
        if (opened) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(opened));
        }
        return opened;
    }

    static bool clientIs(TAviForm *form, QSize size)
    {
        return form->clientArea()->size() == size && form->viewer()->output()->geometry() == QRect(QPoint(), size);
    }
};

TEST_F(AviForm, OpensWithTheClientAreaOfThePictureItsMenusAndPlaying)
{
    make(QStringLiteral("wave.rte"));
    TAviForm *form = open(QStringLiteral("wave.rte"));
    ASSERT_NE(form, nullptr);
    FrameLog frames(form->viewer()->output());

    EXPECT_EQ(form->viewer()->VideoWidth(), 320);
    EXPECT_EQ(form->viewer()->VideoHeight(), 240);
    EXPECT_TRUE(waitUntil([&] { return clientIs(form, QSize(320, 240)); }))
        << form->clientArea()->width() << "x" << form->clientArea()->height();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Видео"));
    EXPECT_EQ(form->MediaKey(), QStringLiteral("ВолнаВидео"));
    // Playing from its creation: later pictures arrive unasked.
    EXPECT_TRUE(frames.waitFor([](qint64 t) { return t >= 500000; }));
    // And they reach the screen, where a person sees them.
    TestDisplay display;
    ASSERT_TRUE(display.isOpen());
    const QRect onScreen(form->clientArea()->mapToGlobal(QPoint(0, 0)), form->clientArea()->size());
    EXPECT_TRUE(waitUntil([&] { return TestDisplay::greySpread(display.screenImage(onScreen)) > 5; }))
        << "one flat colour on the screen";

    const struct {
        const char *name;
        const char *caption;
        QKeySequence shortcut;
    } entries[] = {
        {"mnuExit", "Выход", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"mnuPlay", "Играть", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"mnuPause", "Пауза", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"mnuStop", "Стоп", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto &e : entries) {
        auto *action = form->findChild<QAction *>(QLatin1String(e.name));
        ASSERT_NE(action, nullptr) << e.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(action->shortcut(), e.shortcut) << e.name;
    }
    QStringList menus;
    for (QAction *menu : form->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({QStringLiteral("Файл"), QStringLiteral("Видео")}));

    // The same object again brings this window back instead of a second one.
    EXPECT_EQ(players->Open(QStringLiteral("wave.rte"), QStringLiteral("video"), QStringLiteral("Волна"), QString()),
              PlayerSet::Opened);
    EXPECT_EQ(TPlayerForm::viewersOf(&owner).size(), 1);
}

// The window's loading runs a nested event loop; a request for the same
// object that arrives then (a double click in the course menu, or a second
// "open_file") finds that window instead of making a second one.
TEST_F(AviForm, AnObjectAskedForWhileItsWindowIsMadeGetsThatWindow)
{
    make(QStringLiteral("wave.rte"));
    std::optional<int> again;
    bool duringConstruction = false;
    bool posted = false;
    players->setVideoRenderTest([&](const QString &path) {
        const bool renders = CanRenderVideo(path, LoadMs);
        if (!posted) {
            posted = true;
            // Run by the next event loop: the one of the window's loading.
            QTimer::singleShot(0, [&] {
                duringConstruction = players->viewerCount() == 0 && TPlayerForm::viewersOf(&owner).size() == 1;
                again = players->Open(QStringLiteral("wave.rte"), QStringLiteral("video"), QStringLiteral("Волна"),
                                      QString());
            });
        }
        return renders;
    });
    TAviForm *form = open(QStringLiteral("wave.rte"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(again.has_value()) << "the second request never came";
    EXPECT_TRUE(duringConstruction) << "the second request did not come while the window was made";
    EXPECT_EQ(*again, PlayerSet::Opened);
    EXPECT_EQ(TPlayerForm::viewersOf(&owner).size(), 1);
    EXPECT_EQ(players->viewerCount(), 1u);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return clientIs(form, QSize(320, 240)); }));
}

TEST_F(AviForm, AFileThatFailsTheRenderTestGetsNoWindow)
{
    QFile garbage(app + "data/video/broken.avi");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray("RIFF\x00\x10\x00\x00" "AVI LIST", 16) + QByteArray(4096, '\x5a'));
    garbage.close();
    EXPECT_EQ(players->Open(QStringLiteral("broken.avi"), QStringLiteral("video"), QStringLiteral("Сломано"), QString()),
              PlayerSet::CannotPlay);
    EXPECT_TRUE(TPlayerForm::viewersOf(&owner).isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(AviForm, TheWidthDecidesAndTheHeightKeepsTheAspectRatio)
{
    make(QStringLiteral("wave.avi"));
    TAviForm *form = open(QStringLiteral("wave.avi"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitUntil([&] { return clientIs(form, QSize(320, 240)); }));
    const int frameWidth = form->width() - form->clientArea()->width();
    const int frameHeight = form->height() - form->clientArea()->height();

    const struct {
        int clientWidth;
        int proposedClientHeight;
        QSize client;
    } cases[] = {
        {640, 300, {640, 480}},
        {321, 240, {321, 241}}, // 240.75
        {322, 240, {322, 242}}, // 241.5, to the even neighbour
        {322, 400, {322, 242}}, // the bottom edge alone changes nothing
        {400, 100, {400, 300}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.clientWidth << "x" << c.proposedClientHeight);
        form->resize(c.clientWidth + frameWidth, c.proposedClientHeight + frameHeight);
        EXPECT_TRUE(waitUntil([&] { return clientIs(form, c.client); }))
            << form->clientArea()->width() << "x" << form->clientArea()->height();
    }
}

TEST_F(AviForm, PauseStopAndPlayAsTheFramesShow)
{
    make(QStringLiteral("wave.avi"));
    TAviForm *form = open(QStringLiteral("wave.avi"));
    ASSERT_NE(form, nullptr);
    FrameLog frames(form->viewer()->output());
    ASSERT_TRUE(frames.waitFor([](qint64 t) { return t >= 400000; }));

    // Pause holds the picture; Play goes on from there.
    form->mnuPause->trigger();
    runFor(300);
    const qint64 paused = frames.last();
    runFor(500);
    EXPECT_EQ(frames.last(), paused);
    frames.times.clear();
    form->mnuPlay->trigger();
    ASSERT_TRUE(frames.waitFor([&](qint64 t) { return t > paused; }));
    EXPECT_GE(frames.times.front(), paused - 100000) << "started again instead of going on";

    // Stop shows the start and holds it; Play starts from the beginning.
    form->mnuStop->trigger();
    EXPECT_TRUE(frames.waitFor([](qint64 t) { return t == 0; }));
    runFor(300);
    EXPECT_EQ(frames.last(), 0);
    frames.times.clear();
    form->mnuPlay->trigger();
    ASSERT_TRUE(frames.waitFor([](qint64 t) { return t >= 400000; }));
    EXPECT_LT(frames.times.front(), 200000);

    // At the end the last picture stays and neither Play nor Pause changes it.
    ASSERT_TRUE(waitUntil([&] { return form->viewer()->playback()->atEnd(); }));
    const qint64 end = frames.last();
    EXPECT_GE(end, 1800000);
    frames.times.clear();
    form->mnuPlay->trigger();
    runFor(600);
    form->mnuPause->trigger();
    runFor(300);
    EXPECT_TRUE(frames.times.empty()) << "first picture after Play and Pause: " << frames.times.front();
    EXPECT_TRUE(form->viewer()->output()->frame().isValid());

    // Stop, then Play replays it.
    form->mnuStop->trigger();
    form->mnuPlay->trigger();
    EXPECT_TRUE(frames.waitFor([](qint64 t) { return t >= 1000000; }));
    EXPECT_LT(frames.times.front(), 200000);
}

TEST_F(AviForm, CtrlXClosesTheWindowAndEndsTheSoundAtOnce)
{
    make(QStringLiteral("wave.avi"));
    TAviForm *form = open(QStringLiteral("wave.avi"));
    ASSERT_NE(form, nullptr);
    QPointer<TAviForm> window(form);
    QPointer<QMediaPlayer> player(form->viewer()->playback()->player());
    ASSERT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    QTest::keyClick(form, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(player.isNull()) << "the player outlived the close";
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_EQ(players->viewerCount(), 0u);
}

TEST_F(AviForm, ASoundOnlyFileOpensAWindowOfMenuAloneThatKeepsAnySize)
{
    make(QStringLiteral("tone.avi"), {"", "pcm_s16le", {}, 10, 20.0});
    TAviForm *form = open(QStringLiteral("tone.avi"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->viewer()->VideoWidth(), 0);
    EXPECT_EQ(form->viewer()->VideoHeight(), 0);
    EXPECT_EQ(form->viewer()->playback()->player()->playbackState(), QMediaPlayer::PlayingState);
    // The menu bar is all there is: no client area.
    EXPECT_EQ(form->height(), form->menuBar()->height());

    // No rule without a picture: a size given stays.
    const QSize size = form->size() + QSize(200, 150);
    form->resize(size);
    EXPECT_TRUE(waitUntil([&] { return form->size() == size; }));
    form->mnuPause->trigger();
    form->mnuStop->trigger();
    form->mnuPlay->trigger();
    EXPECT_TRUE(waitUntil([&] { return form->viewer()->playback()->player()->playbackState() == QMediaPlayer::PlayingState; }));
    EXPECT_TRUE(messages.messages().isEmpty());
}

// A file cut short, or taken away, while it plays: the picture stops, the
// window stays, nobody is told.
TEST_F(AviForm, AFileDamagedOrRemovedDuringPlaybackStopsThePicture)
{
    make(QStringLiteral("whole.avi"), {"mjpeg", "pcm_s16le", {320, 240}, 10, 4.0});
    TAviForm *form = open(QStringLiteral("whole.avi"));
    ASSERT_NE(form, nullptr);
    FrameLog frames(form->viewer()->output());
    ASSERT_TRUE(frames.waitFor([](qint64 t) { return t >= 200000; }));
    const QString path = app + "data/video/whole.avi";
    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 3));

    VideoPlayback *playback = form->viewer()->playback();
    EXPECT_TRUE(waitUntil([&] { return playback->atEnd() || playback->hasFailed(); }));
    const qint64 last = frames.last();
    EXPECT_LT(last, 4000000);
    runFor(500);
    EXPECT_EQ(frames.last(), last);
    form->mnuPlay->trigger();
    runFor(300);
    EXPECT_TRUE(form->isVisible());

    make(QStringLiteral("gone.avi"));
    TAviForm *second = open(QStringLiteral("gone.avi"), QStringLiteral("Пропажа"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QFile::remove(app + "data/video/gone.avi"));
    second->mnuStop->trigger();
    second->mnuPlay->trigger();
    EXPECT_TRUE(waitUntil([&] { return second->viewer()->playback()->atEnd() || second->viewer()->playback()->hasFailed(); }));
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(AviForm, FiftyOpenAndCloseCyclesLeaveNoPlayerBehind)
{
    make(QStringLiteral("wave.avi"));
    const auto cycle = [&] {
        TAviForm *form = open(QStringLiteral("wave.avi"));
        if (!form)
            return false;
        FrameLog frames(form->viewer()->output());
        const bool played = frames.waitFor([](qint64 t) { return t >= 200000; });
        QPointer<TAviForm> window(form);
        form->close();
        return played && waitUntil([&] { return deleted(window); });
    };
    // The first players load what every later one shares.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(cycle());
    runFor(500);
    const qint64 memory = residentBytes();
    const std::size_t threads = threadCount();

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(cycle()) << "cycle " << i;
    runFor(500);
    EXPECT_EQ(players->viewerCount(), 0u);
    const qint64 growth = residentBytes() - memory;
    std::printf("50 cycles: resident memory %+lld KB, threads %zu -> %zu\n", growth / 1024, threads, threadCount());
    EXPECT_LT(growth, 8 * 1024 * 1024) << "from " << memory;
    // Each pipeline runs threads of its own; they must all have gone.
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= threads + 2; })) << threadCount() << " threads, " << threads << " before";
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

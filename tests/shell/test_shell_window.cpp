// The shell window with the real Flash engine, on the test's X display: the
// course shell's commands reach the dispatcher, replies reach the running
// movie, the close button only tells the movie, and first activation happens
// once.
#include "CommandDispatcher.h"
#include "CommandSupport.h"
#include "HtmlReportPrinter.h"
#include "MainFrm.h"
#include "MessageBoxMessenger.h"
#include "MessagePrinter.h"
#include "RecordingMessenger.h"
#include "ReplySink.h"
#include "SharedState.h"

#include <DesktopShortcutFiles.h>
#include <FlashPlayerControl.h>
#include <engine/EngineSetup.h>
#include <uPlayerForm.h>
#include <SwfMovies.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <EventLoopWait.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace velorix;

namespace {

constexpr int kEngineTimeoutMs = 30000;

// Runs the event loop until `done` holds or `timeoutMs` passed. Unlike
// QTest::qWaitFor it never sleeps between rounds, so the engine page's many
// requests to the host are served at once.
bool waitFor(const std::function<bool()> &done, int timeoutMs = kEngineTimeoutMs)
{
    return velorix::test::runEventsUntil(done, timeoutMs);
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

struct Received
{
    QString name;
    QString argument;
};

// The X atom named `name`; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// Sends what the window manager sends when the user clicks the close button
// or presses Alt+F4: WM_DELETE_WINDOW in a WM_PROTOCOLS client message.
void pressCloseButton(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "the test needs an X display";
    xcb_connection_t *connection = x11->connection();
    const auto atom = [connection](const char *name) { return internAtom(connection, name); };
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// The caption the window manager shows: the window's _NET_WM_NAME.
QString windowManagerName(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return QStringLiteral("<no X display>");
    xcb_connection_t *connection = x11->connection();
    const auto atom = [connection](const char *name) { return internAtom(connection, name); };
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 4096),
        nullptr);
    if (!reply)
        return QStringLiteral("<no reply>");
    const QString name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                           xcb_get_property_value_length(reply));
    free(reply);
    return name;
}

class ShellWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        form.reset();
        MessageBoxMessenger::setApplicationTitle(QString());
    }

    // Installs `movie` as the course shell and creates the shell window,
    // warmed up and still hidden, recording the commands named `names`.
    void createWindow(const QByteArray &movie, const QStringList &names)
    {
        QFile file(install.filePath(QStringLiteral("start.swf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(movie);
        file.close();
        state.AppDir = install.path() + QLatin1Char('/');
        state.ContentDir = state.AppDir;
        ShellCommandServices services;
        services.settingsPath = install.filePath(QStringLiteral("velorix.ini"));
        services.shortcuts = &shortcuts;
        services.printer = &printer;
        form = std::make_unique<TMainForm>(state, messenger, CommandObjectsFactory(), services);
        for (const QString &name : names) {
            form->dispatcher().registerCommand(name, [this](const Command &command) {
                received.append({command.name, command.argument});
                if (onCommand)
                    onCommand(command);
            });
        }
        form->warmUpPlayer();
    }

    void showWindow()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(waitFor([this] { return form->activated(); })) 
            << "the shell window was never activated";
    }

    bool waitForCommands(int count)
    {
        return waitFor([&] { return received.size() >= count; });
    }

    QStringList arguments(const QString &name) const
    {
        QStringList result;
        for (const Received &r : received)
            if (r.name == name)
                result << r.argument;
        return result;
    }

    QTemporaryDir install;
    SharedState state;
    RecordingMessenger messenger;
    HtmlReportPrinter printer;
    DesktopShortcutFiles shortcuts;
    std::unique_ptr<TMainForm> form;
    QList<Received> received;
    std::function<void(const Command &)> onCommand;
};

} // namespace

TEST_F(ShellWindowTest, FirstActivationMaximisesTitlesAndLoadsTheCourseShell)
{
    createWindow(SwfMovies::fsCommandMovie(QStringLiteral("askLogin"),
                                           QStringLiteral("\"Иванов\";Ωмега")),
                 {QStringLiteral("askLogin")});
    EXPECT_EQ(form->size(), QSize(TMainForm::RestoredWidth, TMainForm::RestoredHeight));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Велорикс"));
    EXPECT_TRUE(form->ShPlayer->Movie().isEmpty()) << "the movie loaded before activation";

    showWindow();
    ASSERT_TRUE(waitForCommands(1)) << "the course shell's command never reached the dispatcher";
    EXPECT_EQ(arguments(QStringLiteral("askLogin")), QStringList({QStringLiteral("Иванов;?мега")}));
    EXPECT_EQ(form->ShPlayer->Movie(), state.ContentDir + QLatin1String("start.swf"));
    EXPECT_FALSE(form->ShPlayer->Menu());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Велорикс"));
    EXPECT_EQ(MessageBoxMessenger::applicationTitle(), QStringLiteral("Велорикс"));
    EXPECT_TRUE(waitFor([this] { return form->isMaximized(); }));
    EXPECT_TRUE(waitFor([this] {
        return form->frameGeometry().width() >= form->screen()->availableGeometry().width();
    })) << "maximised, yet " << form->frameGeometry().width() << " wide";
    EXPECT_TRUE(messenger.messages().isEmpty());
}

TEST_F(ShellWindowTest, RepliesFromACommandReachTheRunningMovie)
{
    // The movie echoes its variable `reply` whenever it changes; the first
    // echo is answered from inside the command, as the real commands answer.
    createWindow(SwfMovies::echoMovie(QStringLiteral("reply"), QStringLiteral("echo")),
                 {QStringLiteral("echo")});
    onCommand = [this](const Command &command) {
        if (command.argument == QStringLiteral("первый"))
            form->dispatcher().replies().sendVariable(QStringLiteral("reply"), QStringLiteral("второй \"ответ\""));
    };
    showWindow();
    form->dispatcher().replies().sendVariable(QStringLiteral("reply"), QStringLiteral("первый"));
    ASSERT_TRUE(waitForCommands(2)) << "echoes: " << arguments(QStringLiteral("echo")).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(arguments(QStringLiteral("echo")),
              QStringList({QStringLiteral("первый"), QStringLiteral("второй ответ")}));
}

TEST_F(ShellWindowTest, AReplyIsOneVariableWhateverItsValueHolds)
{
    // A stored name or result text must not become variables of its own.
    createWindow(SwfMovies::echoMovie(QStringLiteral("reply"), QStringLiteral("echo")),
                 {QStringLiteral("echo")});
    showWindow();
    ASSERT_TRUE(waitFor([this] { return form->ShPlayer->isEngineReady(); }));
    commands::sendReply(form->dispatcher().replies(), QStringLiteral("reply=ok&UserDeleted=true"));
    ASSERT_TRUE(waitForCommands(1));
    bool ok = false;
    EXPECT_EQ(form->ShPlayer->GetVariable(QStringLiteral("reply"), &ok), QStringLiteral("ok&UserDeleted=true"));
    EXPECT_TRUE(ok);
    ok = true;
    EXPECT_TRUE(form->ShPlayer->GetVariable(QStringLiteral("UserDeleted"), &ok).isEmpty());
    EXPECT_FALSE(ok) << "the reply's value was split into a variable of its own";
}

TEST_F(ShellWindowTest, ExternalCallOfTheCourseShellGetsNoValue)
{
    // The shell window answers no external call: the movie gets null and goes on.
    createWindow(SwfMovies::externalCallMovie(QStringLiteral("hostFunction"), QStringLiteral("x")),
                 {QStringLiteral("callResult")});
    showWindow();
    ASSERT_TRUE(waitForCommands(1)) << "the movie hung in its external call";
    EXPECT_EQ(arguments(QStringLiteral("callResult")), QStringList({QStringLiteral("null")}));
}

TEST_F(ShellWindowTest, CloseButtonOnlyTellsTheMovie)
{
    createWindow(SwfMovies::echoMovie(QStringLiteral("exit"), QStringLiteral("exitSeen")),
                 {QStringLiteral("exitSeen")});
    showWindow();
    // Let the movie run before the user closes.
    pause(500);
    pressCloseButton(form.get());
    ASSERT_TRUE(waitForCommands(1)) << "the movie never got exit=true";
    EXPECT_EQ(arguments(QStringLiteral("exitSeen")), QStringList({QStringLiteral("true")}));
    EXPECT_TRUE(form->isVisible()) << "the close button closed the window";

    // The program's own close (the course's exit command) does close it.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ShellWindowTest, EveryWindowShowsExactlyItsOwnCaption)
{
    createWindow(SwfMovies::fsCommandMovie(QStringLiteral("started"), QString()),
                 {QStringLiteral("started")});
    EXPECT_EQ(windowManagerName(form.get()), QStringLiteral("Велорикс")) << "before the first activation";
    showWindow();
    ASSERT_TRUE(waitForCommands(1));
    EXPECT_EQ(windowManagerName(form.get()), QStringLiteral("Велорикс"));

    const struct
    {
        Messenger::Kind kind;
        QString caption;
    } boxes[] = {
        {Messenger::Kind::Warning, QStringLiteral("Предупреждение")},
        {Messenger::Kind::Error, QStringLiteral("Ошибка")},
        {Messenger::Kind::Information, QStringLiteral("Информация")},
        {Messenger::Kind::Plain, QStringLiteral("Велорикс")},
    };
    for (const auto &box : boxes) {
        QString shown = QStringLiteral("<no box>");
        QTimer::singleShot(0, [&shown] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            shown = windowManagerName(modal);
            modal->close();
        });
        MessageBoxMessenger().show(box.kind, QStringLiteral("текст"));
        EXPECT_EQ(shown, box.caption);
    }
}

TEST_F(ShellWindowTest, LaterActivationsChangeNothing)
{
    createWindow(SwfMovies::fsCommandMovie(QStringLiteral("started"), QString()),
                 {QStringLiteral("started")});
    showWindow();
    ASSERT_TRUE(waitForCommands(1));

    form->showNormal();
    form->setWindowTitle(QStringLiteral("changed by the test"));
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&other] { return other.isActiveWindow(); }));
    form->activateWindow();
    ASSERT_TRUE(waitFor([this] { return form->isActiveWindow(); }));
    // A reload would send "started" again within this time.
    pause(1500);

    EXPECT_EQ(received.size(), 1) << "the movie was loaded again";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("changed by the test"));
    EXPECT_FALSE(form->isMaximized());
    // Restored, the window has its outer size of 800 x 595 again.
    EXPECT_EQ(form->frameGeometry().size(), QSize(800, 595));
}

TEST_F(ShellWindowTest, ScreenshotOfTheDemoCourse)
{
    QFile demo(QStringLiteral(VELORIX_DEMO_SHELL_SWF));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly)) << "demo course shell not built: " << VELORIX_DEMO_SHELL_SWF;
    createWindow(demo.readAll(), {QStringLiteral("askLogin")});
    showWindow();
    ASSERT_TRUE(waitForCommands(1)) << "the demo course shell did not start";
    ASSERT_TRUE(waitFor([this] { return form->isMaximized(); }));
    // Its forms are drawn after its first command; give the engine a few frames.
    pause(2000);

    const QImage shot = form->screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QStringLiteral(VELORIX_SCREENSHOT_PATH))) << VELORIX_SCREENSHOT_PATH;

    // The window covers the screen's work area, and what it shows is a
    // drawn course, not an empty page.
    const QRect frame = form->frameGeometry();
    EXPECT_GE(frame.width(), form->screen()->availableGeometry().width());
    QSet<QRgb> colours;
    const QRect inside = form->geometry();
    for (int y = inside.top(); y < inside.bottom(); y += 7)
        for (int x = inside.left(); x < inside.right(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << "the course shell shows almost nothing";
}

// Whether `colour` is within `slack` of `expected` in each channel.
bool near(QRgb colour, QRgb expected, int slack = 10)
{
    return std::abs(qRed(colour) - qRed(expected)) <= slack && std::abs(qGreen(colour) - qGreen(expected)) <= slack
           && std::abs(qBlue(colour) - qBlue(expected)) <= slack;
}

// Whether `colour` is one of the page's vertical gradient.
bool pageColour(QRgb colour)
{
    const QRgb top = 0xf4f7fb;
    const QRgb bottom = 0xd9e3ee;
    const auto within = [](int value, int a, int b) { return value >= std::min(a, b) - 6 && value <= std::max(a, b) + 6; };
    return within(qRed(colour), qRed(top), qRed(bottom)) && within(qGreen(colour), qGreen(top), qGreen(bottom))
           && within(qBlue(colour), qBlue(top), qBlue(bottom));
}

TEST_F(ShellWindowTest, TheDemoCourseFillsTheWindowWhateverItsShape)
{
    QFile demo(QStringLiteral(VELORIX_DEMO_SHELL_SWF));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly)) << "demo course shell not built: " << VELORIX_DEMO_SHELL_SWF;
    createWindow(demo.readAll(), {QStringLiteral("askLogin")});
    showWindow();
    ASSERT_TRUE(waitForCommands(1)) << "the demo course shell did not start";
    ASSERT_TRUE(waitFor([this] { return form->isMaximized(); }));

    // What the window shows, its edges checked against the page's design:
    // the header's colour along the top, the page's lower colour along the
    // bottom, the page's gradient down both sides below the header.
    struct Edges
    {
        QImage picture;
        QString fault;
    };
    const auto look = [this] {
        Edges edges;
        const QImage screen = form->screen()->grabWindow(0).toImage();
        edges.picture = screen.copy(form->geometry());
        const QImage &p = edges.picture;
        if (p.width() < 100 || p.height() < 100)
            return Edges{p, QStringLiteral("no picture")};
        for (int x = 0; x < p.width(); x += 3) {
            if (!near(p.pixel(x, 0), 0x1f4e79))
                return Edges{p, QStringLiteral("top row at x %1: %2").arg(x).arg(p.pixel(x, 0) & 0xffffff, 6, 16)};
            for (int y : {p.height() - 1, p.height() - 2}) {
                if (!near(p.pixel(x, y), 0xd9e3ee))
                    return Edges{p, QStringLiteral("bottom row %1 at x %2: %3").arg(y).arg(x).arg(p.pixel(x, y) & 0xffffff, 6, 16)};
            }
        }
        // Below the header, which is 70 of the stage's 595 pixels high.
        for (int y = p.height() / 4; y < p.height(); y += 3) {
            for (int x : {0, p.width() - 1}) {
                if (!pageColour(p.pixel(x, y)))
                    return Edges{p, QStringLiteral("side at %1, %2: %3").arg(x).arg(y).arg(p.pixel(x, y) & 0xffffff, 6, 16)};
            }
        }
        return edges;
    };

    // Maximised on the 1280 x 1024 screen the window is taller than the
    // stage's shape; 1024 x 768 nearly its shape; 1200 x 500 much wider.
    const QList<QSize> restored = {QSize(), QSize(1024, 768), QSize(1200, 500)};
    for (const QSize &size : restored) {
        if (size.isValid()) {
            form->showNormal();
            form->resize(size);
            ASSERT_TRUE(waitFor([&] { return !form->isMaximized() && form->geometry().size() == size; }))
                << "the window did not take " << size.width() << " x " << size.height();
        }
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(form->width()).arg(form->height()).toStdString());
        // The engine redraws a few frames after a resize.
        Edges edges;
        const bool filled = waitFor([&] {
            edges = look();
            return edges.fault.isEmpty();
        }, 15000);
        const QString file = QStringLiteral(VELORIX_FILL_SCREENSHOT_PATH "/shell-%1x%2.png").arg(form->width()).arg(form->height());
        edges.picture.save(file);
        EXPECT_TRUE(filled) << edges.fault.toStdString() << "; see " << file.toStdString();
    }
}

// Copies the folder `from` with everything below it to `to`.
bool copyTree(const QString &from, const QString &to)
{
    QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

TEST_F(ShellWindowTest, ScreenshotOfTheDemoCourseWithThreeViewers)
{
    QFile demo(QStringLiteral(VELORIX_DEMO_SHELL_SWF));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly)) << "demo course shell not built: " << VELORIX_DEMO_SHELL_SWF;
    ASSERT_TRUE(copyTree(QStringLiteral(VELORIX_DEMO_DATA), install.filePath(QStringLiteral("data"))))
        << "demo media not built: " << VELORIX_DEMO_DATA;
    createWindow(demo.readAll(), {QStringLiteral("askLogin")});
    showWindow();
    ASSERT_TRUE(waitForCommands(1)) << "the demo course shell did not start";

    // A viewer shows its drawn movie, not an empty page; movies draw a few
    // frames after they start.
    const auto drawnMovie = [](TPlayerForm *viewer) {
        auto *player = viewer->findChild<TFlashPlayerControl *>();
        const QImage picture = player ? player->grabPicture() : QImage();
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 5)
            for (int x = 0; x < picture.width(); x += 5)
                colours.insert(picture.pixel(x, y));
        return colours.size() > 8;
    };

    // Opened as the shell's media list opens them, one after another as a
    // pupil clicks them.
    QList<TPlayerForm *> viewers;
    for (const auto &[args, key] : {std::pair{"conduction.dfg vocab Теплопроводность", "ТеплопроводностьСловарь"},
                                    std::pair{"density.dfg table Плотность", "ПлотностьТаблица"},
                                    std::pair{"wave.dfg video Волна", "ВолнаВидео"}}) {
        form->ShPlayerFSCommand(QStringLiteral("open_file"), QString::fromUtf8(args));
        TPlayerForm *opened = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (TPlayerForm *viewer : TPlayerForm::viewersOf(form.get()))
                if (viewer->MediaKey() == QString::fromUtf8(key) && viewer->isVisible())
                    opened = viewer;
            return opened != nullptr;
        })) << args << " did not open; messages: " << messenger.messages().size();
        viewers << opened;
        // Looked at once a second: grabbing a page holds up its drawing.
        bool drawn = false;
        for (int second = 0; second < 60 && !drawn; ++second) {
            pause(1000);
            drawn = drawnMovie(opened);
        }
        EXPECT_TRUE(drawn) << args << ": the viewer shows almost nothing";
    }
    EXPECT_TRUE(messenger.messages().isEmpty());
    for (TPlayerForm *viewer : viewers)
        EXPECT_TRUE(drawnMovie(viewer)) << viewer->MediaKey().toStdString() << " shows almost nothing";

    // Once composed on the screen too.
    pause(1500);
    const QImage shot = form->screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QStringLiteral(VELORIX_VIEWERS_SCREENSHOT_PATH))) << VELORIX_VIEWERS_SCREENSHOT_PATH;

    QStringList keys;
    for (TPlayerForm *viewer : viewers)
        keys << viewer->MediaKey();
    keys.sort();
    EXPECT_EQ(keys, QStringList({QString::fromUtf8("ВолнаВидео"), QString::fromUtf8("ПлотностьТаблица"),
                                 QString::fromUtf8("ТеплопроводностьСловарь")}));
}

int main(int argc, char *argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    EngineSetup::registerUrlScheme();
    // As the program runs its engine pages.
    EngineSetup::shareEngineProcess();
    QApplication app(argc, argv);
    EngineSetup::chooseRendering();
    TFlashPlayerControl::keepSparePage(true);
    QString reason;
    if (!installFlashEngine(&reason)) {
        fprintf(stderr, "Flash engine not installed: %s\n", qPrintable(reason));
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    TFlashPlayerControl::keepSparePage(false);
    return status;
}

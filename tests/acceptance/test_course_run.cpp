// The whole course, end to end: the real host executable on a demo
// installation made by the project's script, on the Xvfb display, driven by a
// course shell that walks every command of the protocol. The test looks at the
// windows as a user would, presses the close button and Ctrl+S, keeps
// screenshots, and afterwards reads the database, the personal folder and the
// settings file.

#include "CourseScript.h"
#include "TestDisplay.h"

#include <IniSettings.h>
#include <uCrypto.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace velorix;

// Generous: the machine may be busy with other tests and builds.
constexpr int kTimeoutMs = 120000;
const QString kPupilLogin = QStringLiteral("Петров;Иван;а;секрет");
const QString kNewPassword = QStringLiteral("новый");
const QString kPersonal = QStringLiteral("folders/8а/Петров Иван");
const QString kReport = QStringLiteral("<html><body><p>Тест 1: 70 баллов</p></body></html>");

enum MessageKind { Warning = 0, Error = 1, Information = 2, Plain = 3 };

CourseStep send(const QString &command, const QString &argument, const QString &reply = QString())
{
    return {CourseStep::Send, command, argument, reply, std::nullopt, false};
}

CourseStep pause(const QString &name)
{
    return {CourseStep::Pause, name, QString(), QString(), std::nullopt, false};
}

/// The course: every command of the protocol, in the order a school day
/// would bring them. The expected replies stand beside it in the test.
QList<CourseStep> courseSteps()
{
    return {
        send("askLogin", "", "askedLogin "),
        send("debug", "Проверка связи"),
        pause("debug"),
        send("addUser", "Иван;Петров;а;секрет;1", "registred"),
        send("addUser", "Иван;Петров;а;другой;0", "registred"),
        send("addUser", "Анна;Смирнова;б;пароль;0", "registred"),
        send("getUsersData", "", "UsersData"),
        send("validateUser", "Петров;Иван;а;неверный", "validated"),
        send("validateUser", kPupilLogin, "validated"),
        send("addTestResult", "1;2;3;70;1;демо", "ResultAdded"),
        send("getUserResults", "1", "UserResults"),
        send("getUserResults", "2", "UserResults"),
        send("setPassword", "1;" + kNewPassword),
        send("validateUser", kPupilLogin, "validated"),
        send("validateUser", "Петров;Иван;а;" + kNewPassword, "validated"),
        send("deleteUser", "2", "UserDeleted"),
        send("getUsersData", "", "UsersData"),
        send("save_file", "x;pendulum.dfg;animation;Маятник;stand.jpg;picture;Штатив"),
        pause("save_file"),
        send("save_test_to_html", "report.html|" + kReport),
        pause("save_test_to_html"),
        send("print_test_result", kReport),
        send("getUsersFiles", "", "UsersFiles"),
        send("open_file", "density.dfg table Плотность"),
        send("open_file", "conduction.dfg vocab Теплопроводность"),
        send("open_file", "stand.jpg picture Штатив"),
        send("open_file", "ton.avi video Тон"),
        send("open_file", "molecule.gms interact Метан"),
        pause("viewers"),
        send("open_file", "density.dfg table Плотность"),
        pause("front"),
        send("clearUserData", ""),
        send("getUsersFiles", "", "UsersFiles"),
        pause("end"),
        send("app_exit", "Петров;Иван;а;" + kNewPassword),
    };
}

/// One viewer window the course opens: its caption and its client size.
struct ViewerWindow
{
    QByteArray title;
    QSize client;
    bool hasMenu;
};

QSet<QRgb> coloursIn(const QImage &image, const QRect &area, int step = 5)
{
    QSet<QRgb> colours;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += step)
        for (int x = inside.left(); x <= inside.right(); x += step)
            colours.insert(image.pixel(x, y) & 0xffffff);
    return colours;
}

class CourseRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.isOpen()) << "no X display";
        QDir(home.path()).mkpath(QStringLiteral("Desktop"));
        QDir(home.path()).mkpath(QStringLiteral(".config"));
        QDir().mkpath(QStringLiteral(VELORIX_ACCEPTANCE_DIR));
    }

    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(10000);
        }
    }

    QString path(const QString &relative) const { return QDir(install.path()).filePath(relative); }

    void makeInstallation()
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral(VELORIX_SOURCE_DIR "/scripts/make-demo-install.sh"),
                                              QStringLiteral(VELORIX_BUILD_DIR), install.path()});
        ASSERT_TRUE(script.waitForFinished(kTimeoutMs));
        ASSERT_EQ(script.exitCode(), 0) << script.readAll().toStdString();

        QFile movie(path(QStringLiteral("start.swf")));
        ASSERT_TRUE(movie.open(QIODevice::WriteOnly | QIODevice::Truncate));
        movie.write(courseScriptMovie(courseSteps()));
        movie.close();
        // The settings file lies beside the executable: a copy in the
        // installation keeps it out of the build tree.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELORIX_HOST_PATH), path(QStringLiteral("velorix"))));
        QFile::setPermissions(path(QStringLiteral("velorix")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void startHost()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path()); // the single-instance lock's folder
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), temp.path()); // no install mode recorded
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("velorix.command.debug=true\nvelorix.message.debug=true"));
        // No print server here: a print request must find no printer.
        env.insert(QStringLiteral("CUPS_SERVER"), temp.filePath(QStringLiteral("no-cups.sock")));
        host.setProcessEnvironment(env);
        host.setWorkingDirectory(install.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(path(QStringLiteral("velorix")), {});
        ASSERT_TRUE(host.waitForStarted(kTimeoutMs));
    }

    QString log()
    {
        m_log += QString::fromUtf8(host.readAll());
        return m_log;
    }

    /// Waits until the log holds `text`; false on timeout or when the host ended.
    bool waitForLog(const QString &text)
    {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!log().contains(text)) {
            if (deadline.hasExpired() || host.state() == QProcess::NotRunning)
                return log().contains(text);
            host.waitForReadyRead(200);
        }
        return true;
    }

    bool waitFor(const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return condition();
            log(); // keep the pipe drained
            QThread::msleep(100);
        }
        return true;
    }

    QList<xcb_window_t> dialogs()
    {
        QList<xcb_window_t> found;
        for (xcb_window_t window : display.windowsOf(host.processId()))
            if (display.isDialog(window) && display.isViewable(window))
                found << window;
        return found;
    }

    xcb_window_t windowTitled(const QByteArray &title)
    {
        for (xcb_window_t window : display.windowsOf(host.processId()))
            if (!display.isDialog(window) && display.title(window) == title && display.isViewable(window))
                return window;
        return XCB_WINDOW_NONE;
    }

    /// Answers the one message box the host shows with `text` as a user
    /// would (its close button), and waits until it is gone.
    void answerMessage(MessageKind kind, const QString &text)
    {
        ASSERT_TRUE(waitForLog(QStringLiteral("message %1 %2").arg(int(kind)).arg(text)))
            << "no message \"" << text.toStdString() << "\":\n" << log().toStdString();
        ASSERT_TRUE(waitFor([this] { return !dialogs().isEmpty(); })) << "the message box never appeared";
        const QList<xcb_window_t> boxes = dialogs();
        ASSERT_EQ(boxes.size(), 1) << "more than one message box open";
        display.close(boxes.first());
        ASSERT_TRUE(waitFor([this] { return dialogs().isEmpty(); })) << "the message box did not close";
    }

    void waitForPause(const QString &name)
    {
        ASSERT_TRUE(waitForLog(QStringLiteral("fscommand pause:") + name))
            << "the course never reached " << name.toStdString() << ":\n" << log().toStdString();
    }

    /// The close button: the host tells the movie, which goes on.
    void goOn() { display.close(shell); }

    void screenshot(const QString &name)
    {
        const QImage shot = display.screenImage(display.screen());
        ASSERT_FALSE(shot.isNull());
        const QString file = QStringLiteral(VELORIX_ACCEPTANCE_DIR "/") + name + QStringLiteral(".png");
        ASSERT_TRUE(shot.save(file)) << file.toStdString();
        lastShot = shot;
    }

    /// The replies in the order the movie read them.
    QStringList replies()
    {
        static const QRegularExpression line(QStringLiteral("fscommand reply:([^\\n]*)"));
        QStringList found;
        for (auto it = line.globalMatch(log()); it.hasNext();)
            found << it.next().captured(1);
        return found;
    }

    QTemporaryDir install;
    QTemporaryDir temp;
    QTemporaryDir home;
    QProcess host;
    TestDisplay display;
    xcb_window_t shell = XCB_WINDOW_NONE;
    QImage lastShot;

private:
    QString m_log;
};

TEST_F(CourseRunTest, ACourseShellWalksEveryCommandOnTheDemoInstallation)
{
    ASSERT_NO_FATAL_FAILURE(makeInstallation());
    ASSERT_NO_FATAL_FAILURE(startHost());

    ASSERT_TRUE(waitFor([this] {
        shell = windowTitled("Велорикс");
        return shell != XCB_WINDOW_NONE && display.isMaximised(shell);
    })) << "no maximised window titled Велорикс:\n" << log().toStdString();

    // A command's message box holds the course until it is answered.
    ASSERT_NO_FATAL_FAILURE(answerMessage(Plain, QStringLiteral("Проверка связи")));
    ASSERT_NO_FATAL_FAILURE(waitForPause(QStringLiteral("debug")));
    goOn();

    ASSERT_NO_FATAL_FAILURE(answerMessage(Information, QStringLiteral("Файлы успешно скопированы в Вашу личную директорию.")));
    ASSERT_NO_FATAL_FAILURE(waitForPause(QStringLiteral("save_file")));
    goOn();

    ASSERT_NO_FATAL_FAILURE(answerMessage(Plain, QStringLiteral("Результаты теста были успешно сохранены в Вашу личную папку.")));
    ASSERT_NO_FATAL_FAILURE(waitForPause(QStringLiteral("save_test_to_html")));
    goOn();

    // Every viewer class once, each with its caption and client size. The
    // viewers with a menu bar add its height; it is one row in this style.
    ASSERT_NO_FATAL_FAILURE(waitForPause(QStringLiteral("viewers")));
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Файл"));
    const int menu = bar.sizeHint().height();
    const QList<ViewerWindow> viewers = {
        {"Таблица", {800, 563}, true}, // Flash document, fixed size
        {"Словарь", {800, 563}, false}, // figure: the folder mask's size, no frame
        {"Рисунок", {640, 480}, true}, // picture at full size: it fits the screen
        {"Видео", {320, 240}, true}, // video at its native size
        {"Модель", {870, 640}, false}, // 3D model: a fixed window with its tool bar inside
    };
    QMap<QByteArray, xcb_window_t> opened;
    for (const ViewerWindow &viewer : viewers) {
        SCOPED_TRACE(viewer.title.toStdString());
        const QSize expected(viewer.client.width(), viewer.client.height() + (viewer.hasMenu ? menu : 0));
        xcb_window_t window = XCB_WINDOW_NONE;
        // Some viewers take their size only once their content has loaded.
        const bool sized = waitFor([&] {
            window = windowTitled(viewer.title);
            return window != XCB_WINDOW_NONE && display.geometry(window).size() == expected;
        });
        ASSERT_NE(window, XCB_WINDOW_NONE) << "no viewer window titled " << viewer.title.toStdString() << ":\n"
                                           << log().toStdString();
        EXPECT_TRUE(sized) << "client size " << display.geometry(window).width() << " x "
                           << display.geometry(window).height() << ", expected " << expected.width() << " x "
                           << expected.height();
        opened.insert(viewer.title, window);
    }
    // Each viewer as a person sees it: brought to the front, its client area
    // below the menu read from the screen; then moved, and uncovered after
    // another client's window lay over it (whatever the viewer does not draw
    // again keeps that window's colour).
    // The middle of the client area: a shaped window's cut-away corners show
    // what lies beneath, which must not count as the viewer's picture.
    const auto onScreen = [&](const ViewerWindow &viewer) {
        const QRect client = display.geometry(opened.value(viewer.title)).adjusted(0, viewer.hasMenu ? menu : 0, 0, 0);
        const int dx = client.width() / 5;
        const int dy = client.height() / 5;
        return display.screenImage(client.adjusted(dx, dy, -dx, -dy));
    };
    const auto checkShown = [&](int index, const char *when, bool uncover) {
        const ViewerWindow &viewer = viewers.at(index);
        const xcb_window_t window = opened.value(viewer.title);
        display.activate(window);
        const bool front = waitFor([&] {
            const QList<xcb_window_t> stack = display.windowsOf(host.processId());
            return !stack.isEmpty() && stack.last() == window;
        });
        EXPECT_TRUE(front) << viewer.title.toStdString() << " never came to the front " << when;
        if (uncover) {
            QThread::msleep(300); // the window manager's own drawing first
            display.coverAndUncover(display.geometry(window));
        }
        const auto drawn = [&] {
            const QImage shot = onScreen(viewer);
            return TestDisplay::greySpread(shot) > 5 && TestDisplay::share(shot, TestDisplay::coverColour) < 0.01;
        };
        const bool shown = waitFor(drawn);
        const QString name = QStringLiteral("course-viewer-%1-%2")
                                 .arg(QString::number(index),
                                      QString::fromLatin1(when).replace(QLatin1Char(' '), QLatin1Char('-')));
        ASSERT_NO_FATAL_FAILURE(screenshot(name));
        const QImage shot = onScreen(viewer);
        EXPECT_TRUE(shown) << viewer.title.toStdString() << " is not drawn on the screen " << when
                           << " (grey-level spread " << TestDisplay::greySpread(shot) << ", cover colour left "
                           << TestDisplay::share(shot, TestDisplay::coverColour) << "); see " << name.toStdString()
                           << ".png";
    };
    for (int index = 0; index < viewers.size(); ++index) {
        const ViewerWindow &viewer = viewers.at(index);
        SCOPED_TRACE(viewer.title.toStdString());
        ASSERT_NO_FATAL_FAILURE(checkShown(index, "when opened", false));
        const QRect before = display.geometry(opened.value(viewer.title));
        display.move(opened.value(viewer.title), QPoint(before.x() - 40, before.y() + 30));
        EXPECT_TRUE(waitFor([&] { return display.geometry(opened.value(viewer.title)).topLeft() != before.topLeft(); }))
            << "the window manager did not move the window";
        ASSERT_NO_FATAL_FAILURE(checkShown(index, "after a move and a window over it", true));
    }

    // The three answered above, none from opening the viewers.
    EXPECT_EQ(log().count(QStringLiteral("velorix.message:")), 3) << log().toStdString();
    // The Flash viewers draw their movies a little after they appear.
    const bool drawn = waitFor([&] {
        screenshot(QStringLiteral("course-viewers"));
        for (const QByteArray &title : {QByteArray("Таблица"), QByteArray("Словарь")}) {
            if (coloursIn(lastShot, display.geometry(opened.value(title)).adjusted(0, menu, 0, 0)).size() <= 8)
                return false;
        }
        return true;
    });
    EXPECT_TRUE(drawn) << "a Flash viewer shows almost nothing; see course-viewers.png";
    goOn();

    // Opened again, the Flash document comes back to the front of the viewers.
    ASSERT_NO_FATAL_FAILURE(waitForPause(QStringLiteral("front")));
    const xcb_window_t density = opened.value("Таблица");
    EXPECT_TRUE(waitFor([&] {
        const QList<xcb_window_t> stack = display.windowsOf(host.processId());
        return !stack.isEmpty() && stack.last() == density;
    })) << "the Flash document did not come to the front";
    // Its own menu key saves the companion document to the personal folder.
    display.activate(density);
    ASSERT_TRUE(waitFor([&] { return display.activeWindow() == density; })) << "the viewer never got the focus";
    display.pressCtrlKey(density, 's');
    ASSERT_NO_FATAL_FAILURE(answerMessage(Information, QStringLiteral("Файл успешно скопирован в Вашу личную директорию.")));
    EXPECT_TRUE(QFileInfo(path(kPersonal + QStringLiteral("/Таблица_Плотность.doc"))).isFile());
    ASSERT_NO_FATAL_FAILURE(screenshot(QStringLiteral("course-front")));
    goOn();

    ASSERT_NO_FATAL_FAILURE(waitForPause(QStringLiteral("end")));
    ASSERT_NO_FATAL_FAILURE(screenshot(QStringLiteral("course-end")));
    const QRect shellFrame = display.geometry(shell);
    goOn(); // the close button: the movie ends the program with app_exit
    ASSERT_TRUE(host.waitForFinished(kTimeoutMs)) << "the program did not end:\n" << log().toStdString();
    log();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << log().toStdString();

    // The replies, in order, as the movie read them.
    const QStringList got = replies();
    // Where a reply carries data that is not fixed, its check sees the rest.
    const QString recordStart = QStringLiteral("validated=1;Иван;Батькович;Петров;1.1.2001;true;Иван;");
    // The record's fields 7 to 13 follow the seven given.
    const auto fourteenFields = [](const QString &rest) { return rest.split(QLatin1Char(';')).size() == 7; };
    // The report and the print scratch file have no type title: empty
    // labels; the order is the file system's.
    const auto personalFiles = [](const QString &rest) {
        QStringList labels = rest.split(QLatin1Char(';'));
        labels.sort();
        return labels == QStringList({QString(), QString(), QStringLiteral("animation_Маятник.dfg"),
                                      QStringLiteral("picture_Штатив.jpg")});
    };
    struct Reply
    {
        QString text;
        std::function<bool(const QString &)> rest; ///< none: the reply is `text` exactly
    };
    const QList<Reply> expected = {
        {"askedLogin = nil", nullptr},
        {"registred=1", nullptr},
        {"registred=false", nullptr},
        {"registred=2", nullptr},
        {"UsersData=Иван,Петров,а,1;Анна,Смирнова,б,2", nullptr},
        {"validated=false", nullptr},
        {recordStart, fourteenFields},
        {"ResultAdded=true", nullptr},
        {"UserResults=1/2/3/70/70/70/1/демо", nullptr},
        {"UserResults=nil", nullptr},
        {"validated=false", nullptr}, // the old password no longer opens
        {recordStart, fourteenFields},
        {"UserDeleted=true", nullptr},
        {"UsersData=Иван,Петров,а,1", nullptr},
        {"UsersFiles=", personalFiles},
        {"UsersFiles=", nullptr}, // logged out: the root holds only folders
    };
    ASSERT_EQ(got.size(), expected.size()) << got.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Reply &reply = expected.at(i);
        if (reply.rest) {
            EXPECT_TRUE(got.at(i).startsWith(reply.text)) << got.at(i).toStdString();
            EXPECT_TRUE(reply.rest(got.at(i).mid(reply.text.size()))) << got.at(i).toStdString();
        } else {
            EXPECT_EQ(got.at(i).toStdString(), reply.text.toStdString());
        }
    }
    EXPECT_TRUE(log().contains(QStringLiteral("no printer: report not printed"))) << log().toStdString();
    // No command failed or fell short on the way.
    for (const QString &line : log().split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("velorix.command:"))) {
            EXPECT_TRUE(line.contains(QStringLiteral("velorix.command: fscommand "))) << line.toStdString();
        }
    }

    // The personal folder.
    QStringList files = QDir(path(kPersonal)).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList({QStringLiteral("report.html"), QStringLiteral("tmp.html"),
                                  QStringLiteral("Анимация_Маятник.dfg"), QStringLiteral("Рисунок_Штатив.jpg"),
                                  QStringLiteral("Таблица_Плотность.doc")}));
    const auto bytes = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Copies keep the stored bytes: a disguised name passes as it is, the
    // scrambled animation too.
    for (const auto &[copy, source] : {std::pair{"Анимация_Маятник.dfg", "data/animation/pendulum.dfg"},
                                       std::pair{"Рисунок_Штатив.jpg", "data/picture/stand.jpg"},
                                       std::pair{"Таблица_Плотность.doc", "data/table/density.doc"}}) {
        const QByteArray copied = bytes(path(kPersonal + QLatin1Char('/') + QString::fromUtf8(copy)));
        EXPECT_FALSE(copied.isEmpty()) << copy;
        EXPECT_EQ(copied, bytes(path(QString::fromUtf8(source)))) << copy;
    }
    const QByteArray report = bytes(path(kPersonal + QStringLiteral("/report.html")));
    EXPECT_TRUE(report.startsWith("<html><body><p>")) << report.toStdString();
    EXPECT_TRUE(report.endsWith("</html>\r\n")) << report.toStdString();
    EXPECT_TRUE(bytes(path(kPersonal + QStringLiteral("/tmp.html"))).endsWith("</html>\r\n"));
    // The deleted pupil's folder went with her; the other pupil's shortcut stays.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("folders/8б/Смирнова Анна"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Desktop/Велорикс Петров Иван.desktop"))));

    // The settings file: the login to remember and the window's last size.
    IniSettings settings(path(QStringLiteral("velorix.ini")));
    ASSERT_TRUE(settings.load());
    const auto remembered = [&](const char *key) {
        return DecryptString(settings.value(QStringLiteral("UserSettings"), QString::fromLatin1(key)),
                             QStringLiteral("ALPHA_MASK"));
    };
    EXPECT_EQ(remembered("LastSurname"), QStringLiteral("Петров"));
    EXPECT_EQ(remembered("LastName"), QStringLiteral("Иван"));
    EXPECT_EQ(remembered("LastClass"), QStringLiteral("а"));
    EXPECT_EQ(remembered("LastPassword"), kNewPassword);
    const int width = settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("FWid")).toInt();
    const int height = settings.value(QStringLiteral("GeneralSettings"), QStringLiteral("FHei")).toInt();
    // The outer size: the maximised window's client area and its frame,
    // which may reach past the screen's edges.
    EXPECT_GE(width, shellFrame.width());
    EXPECT_LE(width, shellFrame.width() + 32);
    EXPECT_GT(height, shellFrame.height());
    EXPECT_LE(height, shellFrame.height() + 96);

    // The database, as an administrator reads it.
    const auto dbTool = [&](QStringList args) {
        QProcess tool;
        tool.start(QStringLiteral(VELORIX_DB_TOOL_PATH), args << path(QStringLiteral("database/velorix_db.adb")));
        tool.waitForFinished(kTimeoutMs);
        EXPECT_EQ(tool.exitCode(), 0) << args.join(' ').toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    };
    const QStringList users = dbTool({QStringLiteral("users")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(users.size(), 2) << users.join('\n').toStdString();
    EXPECT_TRUE(users.at(1).startsWith(QStringLiteral("1\tПетров\tИван\t8а\tno\t"))) << users.at(1).toStdString();
    const QStringList results =
        dbTool({QStringLiteral("results"), QStringLiteral("--csv")}).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(results.size(), 2) << results.join('\n').toStdString();
    EXPECT_EQ(results.at(1), QStringLiteral("1,Петров,Иван,8а,1,2,3,70,70,70,1,демо"));
}

} // namespace

int main(int argc, char *argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // The screenshots and the menu bar's height come from the test's display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

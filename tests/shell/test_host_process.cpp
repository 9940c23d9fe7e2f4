// The host executable itself, started the way a user starts it: from its
// installation folder (a temporary one made here), on the test's X display.
#include "Settings.h"

#include <StoreConfig.h>
#include <TestDisplay.h>
#include <SwfMovies.h>
#include <uTables.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>

using namespace velorix;

namespace {

constexpr int kTimeoutMs = 60000;
const QString kAlreadyRunning =
    QStringLiteral("Приложение уже запущено. Одновременный запуск невозможен.");

// A running host whose log (commands and messages) the test reads.
class Host
{
public:
    Host(const QString &installDir, const QString &tempDir, const QString &configDir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tempDir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tempDir);   // the lock file's folder
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDir); // no install mode recorded
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("velorix.command.debug=true\nvelorix.message.debug=true"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(installDir);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELORIX_HOST_PATH), {});
    }
    ~Host()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    /// Waits until the log holds `text`; false on timeout or exit.
    bool waitForLog(const QString &text, int timeoutMs = kTimeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!log().contains(text)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return log().contains(text);
            process.waitForReadyRead(200);
        }
        return true;
    }

    QString log()
    {
        m_log += QString::fromUtf8(process.readAll());
        return m_log;
    }

    QProcess process;

private:
    QString m_log;
};

// The managed top-level window of process `pid` whose title is `title`.
xcb_window_t findWindow(velorix::TestDisplay &display, qint64 pid, const QByteArray &title)
{
    for (xcb_window_t window : display.windowsOf(pid))
        if (display.title(window) == title)
            return window;
    return XCB_WINDOW_NONE;
}

class HostProcessTest : public ::testing::Test
{
protected:
    void install(const QByteArray &movie)
    {
        QDir(installDir.path()).mkpath(QStringLiteral("database"));
        QDir(installDir.path()).mkpath(QStringLiteral("folders"));
        QFile file(installDir.filePath(QStringLiteral("start.swf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(movie);
        file.close();
        velorix::MemorySettings defaults;
        velorix::CreateUserDatabase(velorix::StoreConfig::forAppDir(installDir.path(), defaults));
    }

    std::unique_ptr<Host> start()
    {
        return std::make_unique<Host>(installDir.path(), tempDir.path(), configDir.path());
    }

    QTemporaryDir installDir;
    QTemporaryDir tempDir;
    QTemporaryDir configDir;
};

} // namespace

TEST_F(HostProcessTest, PlaysTheCourseShellOfItsWorkingDirectoryAndRefusesASecondCopy)
{
    install(SwfMovies::fsCommandMovie(QStringLiteral("hello"), QString()));
    auto first = start();
    ASSERT_TRUE(first->waitForLog(QStringLiteral("fscommand hello")))
        << "the course shell's command never reached the dispatcher:\n"
        << first->log().toStdString();
    EXPECT_FALSE(first->log().contains(QStringLiteral("velorix.message:"))) << first->log().toStdString();

    velorix::TestDisplay display;
    xcb_window_t window = XCB_WINDOW_NONE;
    QDeadlineTimer deadline(kTimeoutMs);
    while ((window = findWindow(display, first->process.processId(), "Велорикс")) == XCB_WINDOW_NONE
           || !display.isMaximised(window)) {
        ASSERT_FALSE(deadline.hasExpired()) << "no maximised window titled Велорикс";
        QThread::msleep(100);
    }

    const QString lockPath = tempDir.filePath(QStringLiteral("global_velorix_8.lock"));
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << "no single-instance lock in the runtime folder";
    const QByteArray owner = lock.readAll();
    lock.close();

    auto second = start();
    // The second copy stops at its warning (a modal box waiting for OK).
    ASSERT_TRUE(second->waitForLog(kAlreadyRunning)) << second->log().toStdString();
    // Whatever the second copy would do after the warning comes before it
    // ends: answer the box as a user would and let it run to its end.
    QList<xcb_window_t> boxes;
    const QDeadlineTimer boxDeadline(kTimeoutMs);
    while ((boxes = display.windowsOf(second->process.processId())).isEmpty()) {
        ASSERT_FALSE(boxDeadline.hasExpired()) << "the warning box never appeared";
        QThread::msleep(100);
    }
    for (xcb_window_t box : boxes)
        display.close(box);
    ASSERT_TRUE(second->process.waitForFinished(kTimeoutMs)) << "the second copy did not end";
    EXPECT_EQ(second->process.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(second->log().contains(QStringLiteral("fscommand")));
    second.reset();

    EXPECT_EQ(first->process.state(), QProcess::Running) << "the first copy did not survive";
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readAll(), owner) << "the second copy touched the first copy's lock";
}

TEST_F(HostProcessTest, CloseButtonTellsTheMovieAndKeepsTheWindow)
{
    install(SwfMovies::echoMovie(QStringLiteral("exit"), QStringLiteral("exitSeen")));
    auto host = start();
    velorix::TestDisplay display;
    xcb_window_t window = XCB_WINDOW_NONE;
    QDeadlineTimer deadline(kTimeoutMs);
    while ((window = findWindow(display, host->process.processId(), "Велорикс")) == XCB_WINDOW_NONE) {
        ASSERT_FALSE(deadline.hasExpired()) << "no window titled Велорикс:\n" << host->log().toStdString();
        QThread::msleep(100);
    }

    display.close(window);
    ASSERT_TRUE(host->waitForLog(QStringLiteral("fscommand exitSeen")))
        << "the movie never got exit=true:\n"
        << host->log().toStdString();
    // A close would have unmapped the window in the same step that sent
    // exit=true, before the movie's answer could come back.
    EXPECT_TRUE(display.isViewable(window)) << "the close button hid the window";
    EXPECT_EQ(host->process.state(), QProcess::Running);
    EXPECT_NE(findWindow(display, host->process.processId(), "Велорикс"), XCB_WINDOW_NONE)
        << "the close button closed the window";
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Drives Startup through fakes that each write to one shared Log. A single list then shows the
 * order in which the engine is installed, the guard is taken, the checker and catalogue are made,
 * the course shell is checked, the splash and shell window appear, the database is checked, the
 * loop runs and everything is released. Messages are copied into the same log, placing them within
 * that order. Each test changes one input in StartupServices before constructing Startup, then
 * checks run()'s exit code, outcome(), the messages, and AppDir, ContentDir and DatabaseAvailable.
 */
#include "MessagePrinter.h"
#include "RecordingMessenger.h"
#include "Startup.h"
#include "StartupChecks.h"
#include "StartupFakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;
using ::testing::ElementsAre;


namespace {

const QString kAlreadyRunning =
    QStringLiteral("Приложение уже запущено. Одновременный запуск невозможен.");
const QString kStartSwfMissing = QStringLiteral("Базовый файл start.swf не найден или поврежден!");
const QString kDatabaseDamaged = QStringLiteral(
    "База данных повреждена или недоступна. Вы можете использовать программу в режиме, "
    "исключающем авторизацию пользователя и сохранение результатов работы. Переустановка "
    "программы может решить эту проблему.");
const QString kEngineMissing = QStringLiteral(
    "Файл драйвера Flash9c.ocx повреждён или удалён. Переустановка приложения может решить "
    "эту проблему.");

// Joins the log with " | " so a failed sequence check prints the calls actually made.
std::string str(const Log &log)
{
    return log.join(QLatin1String(" | ")).toStdString();
}

class FakeChecker : public DatabaseCheck
{
public:
    // Logging on creation and release lets tests see when Startup makes and drops the checker.
    FakeChecker(Log &log, bool result) : m_log(log), m_result(result)
    {
        m_log << QStringLiteral("checker.create");
    }
    ~FakeChecker() override { m_log << QStringLiteral("checker.release"); }
    bool CheckDatabase(const QStringList &tables) override
    {
        // Logs the tables asked for; the full run expects exactly users,results in that order.
        m_log << QStringLiteral("CheckDatabase(%1)").arg(tables.join(QLatin1Char(',')));
        return m_result;
    }

private:
    Log &m_log;
    bool m_result;
};

// Passes when the file exists and starts like a movie; enough to tell a
// missing course shell from a present one in the sequence tests.
class FakeCatalogue : public MovieCheck
{
public:
    explicit FakeCatalogue(Log &log) : m_log(log) { m_log << QStringLiteral("catalogue.create"); }
    ~FakeCatalogue() override { m_log << QStringLiteral("catalogue.release"); }
    bool CheckMovie(const QString &path) override
    {
        m_log << QStringLiteral("CheckMovie");
        checkedPath = path;
        QFile file(path);
        // A file passes only if it opens and its first three bytes are FWS; a missing file fails
        // the open, and "not a movie" fails the comparison.
        return file.open(QIODevice::ReadOnly) && file.read(3) == "FWS";
    }
    // Static so the path stays readable after Startup is gone; it holds the last path checked by
    // any instance, across tests too.
    static inline QString checkedPath;

private:
    Log &m_log;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on without
    // the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own install folder under a fresh temporary root, holding a start.swf
        // that passes FakeCatalogue's check.
        appDir = root.filePath(QStringLiteral("install"));
        QDir().mkpath(appDir);
        writeFile(appDir + QLatin1String("/start.swf"), "FWS movie");
        // Copying every message into the log places it between the calls it followed.
        messenger.onMessage = [this](const RecordingMessenger::Message &m) {
            log << QStringLiteral("message:") + m.text;
        };
        // Reads engineInstalled when called, so a test may change it after SetUp.
        services.installEngine = [this] {
            log << QStringLiteral("installEngine");
            return engineInstalled;
        };
        services.guard = &guard;
        services.installMode = &installMode;
        services.volumes = &volumes;
        services.messenger = &messenger;
        services.ui = &ui;
        // Likewise databaseGood is read when Startup asks for a checker, not when SetUp runs.
        services.createChecker = [this](const SharedState &) {
            return std::make_unique<FakeChecker>(log, databaseGood);
        };
        services.createCatalogue = [this] { return std::make_unique<FakeCatalogue>(log); };
        // Startup takes its AppDir from this; one test replaces it with another folder.
        services.currentDir = [this] { return appDir; };
    }

    // A volume below the test folder; `withCourse` puts a start.swf on it.
    Volume disc(const QString &name, bool isCd, bool ready, bool withCourse)
    {
        // Every volume is a folder under the temporary root, so the given names decide their path
        // order.
        const QString path = root.filePath(QStringLiteral("volumes/") + name);
        QDir().mkpath(path);
        if (withCourse)
            writeFile(path + QLatin1String("/start.swf"), "FWS disc movie");
        return Volume{path, isCd, ready};
    }

    // Declared first so the temporary folder outlives every member that points into it.
    QTemporaryDir root;
    QString appDir;
    Log log;
    bool engineInstalled = true;
    bool databaseGood = true;
    // guard and ui write into log, which is declared before them.
    FakeGuard guard{&log};
    FakeInstallMode installMode;
    FakeVolumes volumes;
    RecordingMessenger messenger;
    FakeUi ui{&log};
    StartupServices services;
};

} // namespace

TEST_F(StartupTest, FullSequenceRunsInOrderAndReleasesEverything)
{
    // The code the message loop returns must come back from run() unchanged.
    ui.loopExitCode = 7;
    Startup startup(services);
    EXPECT_EQ(startup.run(), 7);
    EXPECT_EQ(startup.outcome(), Startup::Outcome::Ran);
    // The checker is made before the shell check but used only after the shell window exists;
    // release here runs checker, catalogue, guard.
    EXPECT_THAT(log, ElementsAre("installEngine", "guard.acquire", "checker.create",
                                 "catalogue.create", "CheckMovie", "ui.showSplash",
                                 "ui.createShellWindow", "CheckDatabase(users,results)",
                                 "ui.waitForSplash", "ui.closeSplash", "ui.runMessageLoop",
                                 "checker.release", "catalogue.release", "guard.release"))
        << str(log);
    EXPECT_TRUE(messenger.messages().isEmpty());
    // AppDir ends in a separator, and without CD mode ContentDir is the same folder.
    EXPECT_EQ(startup.state().AppDir, appDir + QLatin1Char('/'));
    EXPECT_EQ(startup.state().ContentDir, startup.state().AppDir);
    EXPECT_EQ(FakeCatalogue::checkedPath, appDir + QLatin1String("/start.swf"));
    EXPECT_TRUE(startup.state().DatabaseAvailable);
    // The shell window was made before the check and still sees its result.
    EXPECT_EQ(ui.shellState, &startup.state());
    EXPECT_TRUE(ui.databaseSeenByShell);
}

TEST_F(StartupTest, SecondCopyOnlyWarnsAndEnds)
{
    // Another copy holds the guard, so run() must stop right after the warning.
    guard.result = InstanceGuard::Result::HeldElsewhere;
    Startup startup(services);
    EXPECT_NE(startup.run(), 0);
    EXPECT_EQ(startup.outcome(), Startup::Outcome::AlreadyRunning);
    // No checker, no folders, no window, and the running copy's guard is not released.
    EXPECT_THAT(log, ElementsAre("installEngine", "guard.acquire",
                                 QStringLiteral("message:") + kAlreadyRunning))
        << str(log);
    ASSERT_EQ(messenger.messages().size(), 1);
    EXPECT_EQ(messenger.messages().first().kind, Messenger::Kind::Warning);
    // AppDir is never filled in when the run stops this early.
    EXPECT_TRUE(startup.state().AppDir.isEmpty());
}

TEST_F(StartupTest, GuardThatCannotBeCheckedDoesNotStopTheProgram)
{
    // Unavailable is treated like a free guard: the program runs and shows nothing.
    guard.result = InstanceGuard::Result::Unavailable;
    Startup startup(services);
    startup.run();
    EXPECT_EQ(startup.outcome(), Startup::Outcome::Ran);
    EXPECT_TRUE(messenger.messages().isEmpty());
}

TEST_F(StartupTest, MissingOrDamagedCourseShellEndsBeforeAnyWindow)
{
    const struct
    {
        const char *name;
        QByteArray content; // empty: no file
    } cases[] = {{"missing", QByteArray()}, {"damaged", QByteArray("not a movie")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        messenger.clear();
        // Removing first makes the missing case real; the damaged case then writes bytes that fail
        // the FWS check.
        QFile::remove(appDir + QLatin1String("/start.swf"));
        if (!c.content.isEmpty())
            writeFile(appDir + QLatin1String("/start.swf"), c.content);

        Startup startup(services);
        EXPECT_NE(startup.run(), 0);
        EXPECT_EQ(startup.outcome(), Startup::Outcome::CourseShellMissing);
        // On this path the catalogue is released before the checker, the reverse of the full run,
        // and no splash or window is made.
        EXPECT_THAT(log, ElementsAre("installEngine", "guard.acquire", "checker.create",
                                     "catalogue.create", "CheckMovie",
                                     QStringLiteral("message:") + kStartSwfMissing,
                                     "catalogue.release", "checker.release", "guard.release"))
            << str(log);
        ASSERT_EQ(messenger.messages().size(), 1);
        EXPECT_EQ(messenger.messages().first().kind, Messenger::Kind::Error);
    }
}

TEST_F(StartupTest, MissingEngineReportsItselfThenTheCourseShell)
{
    // The install step reports failure; two errors are expected, the engine's first, and the run
    // ends as CourseShellMissing before any splash.
    engineInstalled = false;
    Startup startup(services);
    EXPECT_NE(startup.run(), 0);
    EXPECT_EQ(startup.outcome(), Startup::Outcome::CourseShellMissing);
    EXPECT_THAT(messenger.messages(),
                ElementsAre(RecordingMessenger::Message{Messenger::Kind::Error, kEngineMissing},
                            RecordingMessenger::Message{Messenger::Kind::Error, kStartSwfMissing}));
    EXPECT_FALSE(log.contains(QStringLiteral("ui.showSplash"))) << str(log);
}

TEST_F(StartupTest, DamagedDatabaseWarnsOnceAndTheProgramRunsWithoutIt)
{
    databaseGood = false;
    Startup startup(services);
    EXPECT_EQ(startup.run(), 0);
    EXPECT_EQ(startup.outcome(), Startup::Outcome::Ran);
    // The warning comes after CheckDatabase and before the splash is awaited, and the loop still
    // runs, with exit code 0.
    EXPECT_THAT(log, ElementsAre("installEngine", "guard.acquire", "checker.create",
                                 "catalogue.create", "CheckMovie", "ui.showSplash",
                                 "ui.createShellWindow", "CheckDatabase(users,results)",
                                 QStringLiteral("message:") + kDatabaseDamaged, "ui.waitForSplash",
                                 "ui.closeSplash", "ui.runMessageLoop", "checker.release",
                                 "catalogue.release", "guard.release"))
        << str(log);
    EXPECT_EQ(messenger.messages().first().kind, Messenger::Kind::Warning);
    EXPECT_FALSE(startup.state().DatabaseAvailable);
    // The shell window, made before the check, reads the false result through the shared state.
    EXPECT_FALSE(ui.databaseSeenByShell);
}

// The check takes a while; meanwhile the program's own thread goes on with
// its events (the splash paints, the engine page loads). The checker asks
// that thread for an answer and waits for it: a check that held the thread
// would wait in vain.
TEST_F(StartupTest, EventsGoOnWhileTheDatabaseIsChecked)
{
    std::unique_ptr<QCoreApplication> app;
    // An application object is made only when none exists, and is destroyed when the test ends.
    if (!QCoreApplication::instance()) {
        // argc and argv are static because QCoreApplication keeps references to them for its
        // lifetime.
        static int argc = 1;
        static char name[] = "test_startup";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    struct Case
    {
        const char *name;
        bool databaseGood;
    };
    for (const Case c : {Case{"good database", true}, Case{"damaged database", false}}) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        bool heard = false;
        // Captures answered and heard by reference, so each iteration's checker reports into that
        // iteration's flags.
        services.createChecker = [&](const SharedState &) {
            struct AskingChecker : DatabaseCheck
            {
                bool result;
                bool &answered;
                bool &heard;
                AskingChecker(bool r, bool &a, bool &h) : result(r), answered(a), heard(h) {}
                bool CheckDatabase(const QStringList &) override
                {
                    std::atomic<bool> answer{false};
                    // The lambda is queued to the application object's thread and runs only when
                    // that thread processes its events.
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [&answer] { answer = true; },
                                              Qt::QueuedConnection);
                    // Polls for up to 5000 ms in 5 ms steps; if the application's thread handles
                    // no events during the check, heard stays false when the deadline expires.
                    QDeadlineTimer deadline(5000);
                    while (!answer && !deadline.hasExpired())
                        QThread::msleep(5);
                    heard = answer;
                    answered = true;
                    return result;
                }
            };
            return std::make_unique<AskingChecker>(c.databaseGood, answered, heard);
        };
        messenger.clear();
        Startup startup(services);
        startup.run();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(heard) << "the program's thread stood still during the check";
        EXPECT_EQ(startup.state().DatabaseAvailable, c.databaseGood);
        // Only the damaged case produces a message, the database warning.
        EXPECT_EQ(messenger.messages().size(), c.databaseGood ? 0 : 1);
    }
}

TEST_F(StartupTest, AppDirIsTheWorkingDirectoryNotTheProgramsFolder)
{
    // start.swf is written there too, so the run passes the shell check from the changed working
    // folder.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    writeFile(elsewhere + QLatin1String("/start.swf"), "FWS movie");
    services.currentDir = [&] { return elsewhere; };
    Startup startup(services);
    startup.run();
    // Both AppDir and the checked shell path follow currentDir, not the fixture's install folder.
    EXPECT_EQ(startup.state().AppDir, elsewhere + QLatin1Char('/'));
    EXPECT_EQ(FakeCatalogue::checkedPath, elsewhere + QLatin1String("/start.swf"));
}

TEST_F(StartupTest, ContentFolderFollowsInstallModeAndDiscs)
{
    // Volumes are handed over out of order: the search must sort them itself.
    const Volume d = disc(QStringLiteral("d"), true, true, true);
    const Volume e = disc(QStringLiteral("e"), true, true, true);
    // f is a CD drive that is not ready and empty; i is not ready but holds a course, so readiness
    // alone must exclude it.
    const Volume emptyDrive = disc(QStringLiteral("f"), true, false, false);
    const Volume discWithoutCourse = disc(QStringLiteral("g"), true, true, false);
    // h holds a course but is no CD, so CD mode must pass over it.
    const Volume hardDisk = disc(QStringLiteral("h"), false, true, true);
    const Volume notReadyWithCourse = disc(QStringLiteral("i"), true, false, true);
    const QString app = appDir + QLatin1Char('/');
    const QString dRoot = d.rootPath + QLatin1Char('/');
    const QString eRoot = e.rootPath + QLatin1Char('/');
    // A disc written on another system spells the course shell in capitals.
    const Volume upper = disc(QStringLiteral("j"), true, true, false);
    // Only a capitalised START.SWF is on j, so a match there needs a case-insensitive lookup.
    writeFile(upper.rootPath + QLatin1String("/START.SWF"), "FWS disc movie");
    const QString upperRoot = upper.rootPath + QLatin1Char('/');

    // In CD mode, among volumes that are CD drives, ready and hold the shell, the one whose root
    // sorts last wins: {e, f, d} gives e and {d, j} gives j. The mode must be exactly CD; cd, CD
    // with a space, no mode and HDD all keep ContentDir at AppDir.
    const struct
    {
        const char *name;
        QString mode;
        QList<Volume> volumes;
        QString expected;
        // Name of the shell as spelled on the chosen volume; the catalogue must be handed that
        // spelling.
        QString shell = QStringLiteral("start.swf");
    } cases[] = {
        {"shellNameInOtherCase", QStringLiteral("CD"), {upper, discWithoutCourse}, upperRoot, "START.SWF"},
        {"laterDiscWithTheShellInOtherCaseWins", QStringLiteral("CD"), {d, upper}, upperRoot, "START.SWF"},
        {"twoDiscsTheLaterWins", QStringLiteral("CD"), {e, emptyDrive, d}, eRoot},
        {"emptyDriveSkipped", QStringLiteral("CD"), {emptyDrive, d}, dRoot},
        {"notReadyNeverUsed", QStringLiteral("CD"), {notReadyWithCourse, d}, dRoot},
        {"discWithoutCourseSkipped", QStringLiteral("CD"), {d, discWithoutCourse}, dRoot},
        {"hardDiskIsNoDisc", QStringLiteral("CD"), {hardDisk, d}, dRoot},
        {"noDiscFallsBackToAppDir", QStringLiteral("CD"), {emptyDrive, hardDisk}, app},
        {"noVolumes", QStringLiteral("CD"), {}, app},
        {"lowerCaseIsNotCdMode", QStringLiteral("cd"), {d, e}, app},
        {"paddedIsNotCdMode", QStringLiteral("CD "), {d, e}, app},
        {"noModeRecorded", QString(), {d, e}, app},
        {"otherMode", QStringLiteral("HDD"), {d, e}, app},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the mode and volume list and clears messages before a fresh Startup.
        installMode.mode = c.mode;
        volumes.list = c.volumes;
        messenger.clear();
        Startup startup(services);
        startup.run();
        EXPECT_EQ(startup.state().ContentDir, c.expected);
        EXPECT_EQ(startup.state().AppDir, app);
        // The checked path is the chosen folder plus the name found there, e.g. the root of j plus
        // START.SWF.
        EXPECT_EQ(FakeCatalogue::checkedPath, c.expected + c.shell);
        // Nothing is shown for a missing or empty disc.
        EXPECT_TRUE(messenger.messages().isEmpty());
    }
}

// Start-up with the program's own checks (media catalogue, database checker)
// on installations made here; only the windows are fakes.
#include "CatalogueMovieCheck.h"
#include "CommandDispatcher.h"
#include "MessagePrinter.h"
#include "RecordingMessenger.h"
#include "RecordingReplies.h"
#include "Settings.h"
#include "ShellCommandObjects.h"
#include "Startup.h"
#include "StartupFakes.h"
#include "StoreDatabaseCheck.h"

#include <StoreConfig.h>
#include <SwfMovies.h>
#include <SwfWriter.h>
#include <uDBTransaction.h>
#include <uTables.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

namespace {

// Writes `bytes` to `path`, replacing any file already there; the folder must exist. ASSERT_TRUE
// in this void helper only returns from the helper, so the calling test goes on and its own checks
// show what is missing.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A movie whose writer was given no tags or frames. The start-up test expects it to be treated
// like a missing shell.
QByteArray zeroFrameMovie()
{
    SwfWriter writer;
    return writer.toByteArray();
}

// A temporary application folder with empty "database" and "folders" subfolders; QTemporaryDir
// removes it, and everything in it, with the object.
class Installation
{
public:
    Installation()
    {
        QDir(dir.path()).mkpath(QStringLiteral("database"));
        QDir(dir.path()).mkpath(QStringLiteral("folders"));
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    // Ends with a slash, as SharedState::AppDir is filled in below. currentDir in the start-up
    // test returns the bare path instead.
    QString appDir() const { return dir.path() + QLatin1Char('/'); }
    QString databasePath() const { return path(QStringLiteral("database/velorix_db.adb")); }
    // With a non-empty password, the settings carry it under GeneralSettings/DatabasePassword. The
    // OtherPassword case relies on start-up, whose settings hold no password, reporting such a
    // database as damaged.
    void makeDatabase(const QString &password = QString()) const
    {
        MemorySettings settings;
        if (!password.isEmpty())
            settings.setValue(QStringLiteral("GeneralSettings"), QStringLiteral("DatabasePassword"),
                              password);
        CreateUserDatabase(StoreConfig::forFile(databasePath(), settings));
    }
    QTemporaryDir dir;
};

} // namespace

// Each row builds one installation, runs start-up with the real catalogue and database checks, and
// compares four things: the outcome, the messages, whether the database is marked available, and
// whether the shell window was made. A bad shell stops start-up with an error. A bad database only
// warns, and start-up still runs without it. When the shell fails, no database warning appears and
// the database is not marked available, even when it is sound.
TEST(StartupChecksTest, CourseShellAndDatabaseDecideWhatStartUpDoes)
{
    enum class Shell { Valid, Compressed, Missing, Truncated, ZeroFrames, NotAMovie };
    enum class Database { Valid, Missing, Garbage, SignatureOnly, OtherPassword };
    const struct
    {
        const char *name;
        Shell shell;
        Database database;
        Startup::Outcome outcome;
        QList<RecordingMessenger::Message> messages;
        bool databaseAvailable;
    } cases[] = {
        {"allSound", Shell::Valid, Database::Valid, Startup::Outcome::Ran, {}, true},
        {"compressedShell", Shell::Compressed, Database::Valid, Startup::Outcome::Ran, {}, true},
        {"missingShell", Shell::Missing, Database::Valid, Startup::Outcome::CourseShellMissing,
         {{Messenger::Kind::Error, Startup::CourseShellMissingText}}, false},
        {"truncatedShell", Shell::Truncated, Database::Valid, Startup::Outcome::CourseShellMissing,
         {{Messenger::Kind::Error, Startup::CourseShellMissingText}}, false},
        {"shellWithoutFrames", Shell::ZeroFrames, Database::Valid,
         Startup::Outcome::CourseShellMissing,
         {{Messenger::Kind::Error, Startup::CourseShellMissingText}}, false},
        {"shellNotAMovie", Shell::NotAMovie, Database::Valid, Startup::Outcome::CourseShellMissing,
         {{Messenger::Kind::Error, Startup::CourseShellMissingText}}, false},
        {"missingDatabase", Shell::Valid, Database::Missing, Startup::Outcome::Ran,
         {{Messenger::Kind::Warning, Startup::DatabaseDamagedText}}, false},
        {"garbageDatabase", Shell::Valid, Database::Garbage, Startup::Outcome::Ran,
         {{Messenger::Kind::Warning, Startup::DatabaseDamagedText}}, false},
        {"signatureButNoDatabase", Shell::Valid, Database::SignatureOnly, Startup::Outcome::Ran,
         {{Messenger::Kind::Warning, Startup::DatabaseDamagedText}}, false},
        {"databaseOfAnotherPassword", Shell::Valid, Database::OtherPassword, Startup::Outcome::Ran,
         {{Messenger::Kind::Warning, Startup::DatabaseDamagedText}}, false},
    };
    // Every row gets a fresh Installation, so no file carries over between rows; SCOPED_TRACE
    // names the row in failure output.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Installation install;
        // Built once per row, so the Truncated case can cut its shell from the same bytes the
        // Valid case writes.
        const QByteArray movie = SwfMovies::fsCommandMovie(QStringLiteral("askLogin"), QString());
        const QString shellPath = install.path(QStringLiteral("start.swf"));
        switch (c.shell) {
        case Shell::Valid: writeFile(shellPath, movie); break;
        case Shell::Compressed:
            writeFile(shellPath, SwfMovies::fsCommandMovie(QStringLiteral("askLogin"), QString(),
                                                           SwfCompression::Zlib));
            break;
        case Shell::Missing: break;
        // Drops the last six bytes: a movie of N bytes is written as N − 6.
        case Shell::Truncated: writeFile(shellPath, movie.left(movie.size() - 6)); break;
        case Shell::ZeroFrames: writeFile(shellPath, zeroFrameMovie()); break;
        // 512 bytes of one character, with nothing of a movie in them.
        case Shell::NotAMovie: writeFile(shellPath, QByteArray(512, 'x')); break;
        }
        switch (c.database) {
        case Database::Valid: install.makeDatabase(); break;
        case Database::Missing: break;
        // 8192 bytes of one repeated value where the database should be.
        case Database::Garbage: writeFile(install.databasePath(), QByteArray(8192, '\x5a')); break;
        case Database::SignatureOnly:
            // Starts with the four bytes the case name calls a signature, followed by 8188 zero
            // bytes, 8192 in all.
            writeFile(install.databasePath(), QByteArray("ACS2") + QByteArray(8188, '\0'));
            break;
        case Database::OtherPassword: install.makeDatabase(QStringLiteral("not the password")); break;
        }

        // Empty settings mean the checker expects no database password, which is what makes the
        // OtherPassword row fail.
        MemorySettings settings;
        FakeGuard guard;
        FakeInstallMode mode;
        FakeVolumes volumes;
        RecordingMessenger messenger;
        FakeUi ui;
        StartupServices services;
        services.guard = &guard;
        services.installMode = &mode;
        services.volumes = &volumes;
        services.messenger = &messenger;
        services.ui = &ui;
        // Start-up builds its checks through these factories. The checker holds the test's
        // settings by reference, and they live until the end of the row.
        services.createChecker = [&settings](const SharedState &state) {
            return std::make_unique<StoreDatabaseCheck>(state, settings);
        };
        services.createCatalogue = [] { return std::make_unique<CatalogueMovieCheck>(); };
        // The installation's shell and database are found through this folder.
        services.currentDir = [&install] { return install.dir.path(); };

        Startup startup(services);
        startup.run();
        EXPECT_EQ(startup.outcome(), c.outcome);
        EXPECT_EQ(messenger.messages(), c.messages);
        EXPECT_EQ(startup.state().DatabaseAvailable, c.databaseAvailable);
        // The shell window is made exactly when start-up runs, including in the rows that only
        // warn about the database.
        EXPECT_EQ(ui.shellCreated(), c.outcome == Startup::Outcome::Ran);
    }
}

// A transaction is opened only when the state marks the database available. With the flag false,
// Transaction is null even though a sound database exists.
TEST(ShellCommandObjectsTest, OpenTheDatabaseOnlyWhileItIsAvailable)
{
    Installation install;
    install.makeDatabase();
    MemorySettings settings;
    SharedState state;
    state.AppDir = install.appDir();
    state.ContentDir = state.AppDir;

    state.DatabaseAvailable = false;
    EXPECT_EQ(ShellCommandObjects(state, settings).Transaction, nullptr);

    state.DatabaseAvailable = true;
    const ShellCommandObjects objects(state, settings);
    ASSERT_NE(objects.Transaction, nullptr);
    QString reply;
    // A fresh database answers "nil" here, so this reply shows the transaction reached the
    // database just made.
    objects.Transaction->GetUsersData(reply);
    EXPECT_EQ(reply, QStringLiteral("nil")) << "the transaction does not reach the new database";
}

// The database is sound when the first command runs and is then replaced by 100 bytes of junk. The
// second command must still run, with no transaction and DatabaseFailed() true, and nothing may
// escape the dispatcher.
TEST(ShellCommandObjectsTest, DatabaseGoneAfterStartUpFailsTheCommandNotTheProgram)
{
    Installation install;
    install.makeDatabase();
    MemorySettings settings;
    SharedState state;
    state.AppDir = install.appDir();
    state.DatabaseAvailable = true;
    RecordingMessenger messenger;
    RecordingReplies replies;
    // The factory builds new objects for every command, so each command opens the database afresh;
    // that is how the second run sees the damage.
    CommandDispatcher dispatcher(state, replies, messenger, ShellCommandObjects::factory(settings));
    // Whether each run had the database, and whether opening it failed.
    QList<QPair<bool, bool>> runs;
    dispatcher.registerCommand(QStringLiteral("getUsersData"), [&](const Command &command) {
        // command.objects comes from ShellCommandObjects::factory, so it is a ShellCommandObjects.
        const auto &objects = static_cast<ShellCommandObjects &>(command.objects);
        runs << qMakePair(objects.Transaction != nullptr, objects.DatabaseFailed());
    });

    dispatcher.ShPlayerFSCommand(QStringLiteral("getUsersData"), QString());
    ASSERT_TRUE(QFile::remove(install.databasePath()));
    // 100 bytes of 'z' take the database's place at the same path.
    writeFile(install.databasePath(), QByteArray(100, 'z'));
    EXPECT_NO_THROW(dispatcher.ShPlayerFSCommand(QStringLiteral("getUsersData"), QString()));
    // The command still runs, told that the database failed it.
    EXPECT_EQ(runs, (QList<QPair<bool, bool>>{{true, false}, {false, true}}));
}

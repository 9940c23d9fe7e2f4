/*
 * Tests LockFileInstanceGuard in one process, across processes through the instance_guard_holder
 * helper (started by Holder and read line by line), and after a holder dies without releasing. The
 * tests show that holding depends on a live owner and not on the lock file's age or content. A
 * stale lock is taken over, junk in the file keeps no copy out, and a refused copy leaves the
 * owner's file alone. A folder or lock path that cannot hold a lock gives Unavailable with a
 * reason naming the path, never HeldElsewhere. The default guard is placed under XDG_RUNTIME_DIR,
 * not the TMPDIR folder.
 */
#include "EnvironmentGuard.h"
#include "LockFileInstanceGuard.h"
#include "QtPrinters.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

using velorix::InstanceGuard;
using velorix::LockFileInstanceGuard;
using velorix::test::EnvironmentGuard;

namespace {

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own folder, so locks from different tests never meet.
class InstanceGuardTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

// Another process that takes the guard in `folder` and holds it while it runs.
class Holder
{
public:
    explicit Holder(const QString &folder)
    {
        // The helper's path comes from the VELORIX_GUARD_HOLDER macro; the folder is its only
        // argument.
        process.start(QStringLiteral(VELORIX_GUARD_HOLDER), {folder});
    }
    // Killing and waiting ends the helper before the test's temporary folder is removed, even when
    // a test ended it already.
    ~Holder()
    {
        process.kill();
        process.waitForFinished(10000);
    }

    /// What the holder got from acquire(), as the enum's name.
    QByteArray outcome()
    {
        // The helper prints one line and flushes, then blocks reading its input. Waiting for a
        // whole line avoids reading half an answer. After 10 s with no data the helper's stderr is
        // returned so the failed assertion shows why.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return QByteArray("no answer: ") + process.readAllStandardError();
        }
        return process.readLine().trimmed();
    }

    QProcess process;
};

// The lock file is the guard's name plus ".lock", as the first test checks.
QString lockIn(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("global_velorix_8.lock"));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Returns a bool so callers can use it in ASSERT_TRUE; Truncate replaces any earlier content.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TEST_F(InstanceGuardTest, SecondCopyIsRefusedAndLeavesTheFirstCopysLockAlone)
{
    LockFileInstanceGuard first(QStringLiteral("global_velorix_8"), dir.path());
    ASSERT_EQ(first.acquire(), InstanceGuard::Result::Acquired);
    EXPECT_EQ(QFileInfo(first.lockFilePath()).fileName(), QStringLiteral("global_velorix_8.lock"));
    const QByteArray owner = readAll(first.lockFilePath());
    // The owner writes something into its lock; the later comparison relies on that.
    ASSERT_FALSE(owner.isEmpty());

    LockFileInstanceGuard second(QStringLiteral("global_velorix_8"), dir.path());
    EXPECT_EQ(second.acquire(), InstanceGuard::Result::HeldElsewhere);
    // Releasing a guard that never acquired must leave the owner's file as it was.
    second.release();
    EXPECT_EQ(readAll(first.lockFilePath()), owner) << "the refused copy touched the lock";

    first.release();
    // Release deletes the lock file, and the refused guard can then acquire.
    EXPECT_FALSE(QFileInfo::exists(first.lockFilePath()));
    EXPECT_EQ(second.acquire(), InstanceGuard::Result::Acquired);
}

TEST_F(InstanceGuardTest, LiveOwnerKeepsItsLockHowEverOldTheLockIs)
{
    LockFileInstanceGuard first(QStringLiteral("global_velorix_8"), dir.path());
    ASSERT_EQ(first.acquire(), InstanceGuard::Result::Acquired);
    // A copy that has run for hours: its lock file was written long ago.
    QFile lock(first.lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // The file is back-dated a day; the owner still counts because it is alive.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
    lock.close();

    LockFileInstanceGuard second(QStringLiteral("global_velorix_8"), dir.path());
    EXPECT_EQ(second.acquire(), InstanceGuard::Result::HeldElsewhere);
}

TEST_F(InstanceGuardTest, LockOfADeadCopyIsTakenOver)
{
    const QString folder = dir.path();
    // The child takes the guard and dies without releasing it.
    ASSERT_EXIT(
        {
            LockFileInstanceGuard crashed(QStringLiteral("global_velorix_8"), folder);
            if (crashed.acquire() != InstanceGuard::Result::Acquired)
                std::_Exit(3);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    LockFileInstanceGuard next(QStringLiteral("global_velorix_8"), folder);
    // The dead child's file is still there, so the takeover below is tested on a stale lock.
    ASSERT_TRUE(QFileInfo::exists(next.lockFilePath())) << "the dead copy left no lock behind";
    EXPECT_EQ(next.acquire(), InstanceGuard::Result::Acquired);
}

TEST_F(InstanceGuardTest, DestructionReleases)
{
    QString path;
    {
        LockFileInstanceGuard guard(QStringLiteral("global_velorix_8"), dir.path());
        ASSERT_EQ(guard.acquire(), InstanceGuard::Result::Acquired);
        path = guard.lockFilePath();
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(InstanceGuardTest, FolderThatCannotHoldALockIsUnavailableNotAnotherCopy)
{
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The folder given is a plain file, so no lock can be made in it.
    LockFileInstanceGuard guard(QStringLiteral("global_velorix_8"), plain.fileName());
    EXPECT_EQ(guard.acquire(), InstanceGuard::Result::Unavailable);
}

TEST_F(InstanceGuardTest, CopyInAnotherProcessHoldsTheGuardUntilItEnds)
{
    Holder holder(dir.path());
    ASSERT_EQ(holder.outcome(), "Acquired");

    LockFileInstanceGuard here(QStringLiteral("global_velorix_8"), dir.path());
    EXPECT_EQ(here.acquire(), InstanceGuard::Result::HeldElsewhere);
    // A third process is refused too, while the first holder lives.
    Holder third(dir.path());
    EXPECT_EQ(third.outcome(), "HeldElsewhere");

    // Closing its input ends the helper's reading loop, so it exits normally.
    holder.process.closeWriteChannel();
    ASSERT_TRUE(holder.process.waitForFinished(10000));
    // The same object that was refused earlier acquires on retry.
    EXPECT_EQ(here.acquire(), InstanceGuard::Result::Acquired);
}

TEST_F(InstanceGuardTest, GuardOfAKilledCopyIsFreeAtOnce)
{
    Holder holder(dir.path());
    ASSERT_EQ(holder.outcome(), "Acquired");
    holder.process.kill(); // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(holder.process.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(lockIn(dir))) << "the killed copy left no lock file to test with";

    LockFileInstanceGuard next(QStringLiteral("global_velorix_8"), dir.path());
    EXPECT_EQ(next.acquire(), InstanceGuard::Result::Acquired);
}

namespace {

struct ContentCase
{
    const char *name;
    QByteArray content;
    QFileDevice::Permissions permissions;
};

void PrintTo(const ContentCase &c, std::ostream *os)
{
    *os << c.name;
}

class LockFileContentTest : public ::testing::TestWithParam<ContentCase>
{
protected:
    QTemporaryDir dir;
};

// Whatever someone put into the lock file, a copy that finds no other copy
// running starts.
TEST_P(LockFileContentTest, DoesNotKeepACopyOut)
{
    const ContentCase &c = GetParam();
    // Permissions are set after writing, so the readOnlyFile case still gets its content.
    ASSERT_TRUE(writeFile(lockIn(dir), c.content));
    ASSERT_TRUE(QFile::setPermissions(lockIn(dir), c.permissions));

    LockFileInstanceGuard guard(QStringLiteral("global_velorix_8"), dir.path());
    EXPECT_EQ(guard.acquire(), InstanceGuard::Result::Acquired) << guard.errorString().toStdString();
    // A second process must be refused, which shows the guard really holds something.
    Holder other(dir.path());
    EXPECT_EQ(other.outcome(), "HeldElsewhere") << "the guard was taken but holds nothing";
}

const QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// Cases cover junk, emptiness, content that looks like a process id (this process's own included),
// a record naming another host, binary data and a read-only file; none may keep a copy out.
INSTANTIATE_TEST_SUITE_P(
    Contents, LockFileContentTest,
    ::testing::Values(
        ContentCase{"junkLine", "junk\n", kOwnerReadWrite},
        ContentCase{"empty", QByteArray(), kOwnerReadWrite},
        ContentCase{"liveProcessId", "1\n", kOwnerReadWrite},
        ContentCase{"thisProcessId", QByteArray::number(qint64(getpid())) + "\n", kOwnerReadWrite},
        ContentCase{"otherProgramsLockRecord", "1\nvelorix\nanotherhost\n", kOwnerReadWrite},
        ContentCase{"binary", QByteArray(4096, '\0') + QByteArray(4096, '\xff'), kOwnerReadWrite},
        ContentCase{"readOnlyFile", "1\n", QFileDevice::ReadOwner}),
    [](const ::testing::TestParamInfo<ContentCase> &info) { return std::string(info.param.name); });

TEST_F(InstanceGuardTest, DefaultGuardIsPerUserAndIgnoresTheSharedTempFolder)
{
    QTemporaryDir runtime;
    QTemporaryDir shared;
    const EnvironmentGuard runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const EnvironmentGuard tempDir("TMPDIR", QFile::encodeName(shared.path()));
    // What any local account could leave in the shared temp folder.
    ASSERT_TRUE(writeFile(lockIn(shared), "junk\n"));

    // The default constructor takes its folder from the environment set above.
    LockFileInstanceGuard guard;
    EXPECT_EQ(guard.lockFilePath(), lockIn(runtime));
    EXPECT_EQ(guard.acquire(), InstanceGuard::Result::Acquired) << guard.errorString().toStdString();
    // The junk file in the shared folder is neither used nor changed.
    EXPECT_EQ(readAll(lockIn(shared)), "junk\n");
}

// A lock file that cannot be opened as one says why, and is not mistaken for
// a running copy; start-up then runs unguarded.
TEST_F(InstanceGuardTest, LockFileThatCannotBeOpenedIsUnavailableWithTheReason)
{
    struct Case
    {
        const char *name;
        std::function<bool(const QString &lockPath)> make;
    };
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    ASSERT_TRUE(writeFile(target, "keep"));
    // Each case puts something at the lock path that is not a regular file.
    const Case cases[] = {
        {"folder", [](const QString &lock) { return QDir().mkdir(lock); }},
        // Followed, it would let whoever made the link have a file created
        // or truncated elsewhere.
        {"link", [&](const QString &lock) { return QFile::link(target, lock); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.make(lockIn(folder)));
        LockFileInstanceGuard guard(QStringLiteral("global_velorix_8"), folder.path());
        EXPECT_EQ(guard.acquire(), InstanceGuard::Result::Unavailable);
        // The reason must name the lock path so start-up can report it.
        EXPECT_TRUE(guard.errorString().contains(lockIn(folder))) << guard.errorString().toStdString();
        // The link's target keeps its content, so the link was not followed.
        EXPECT_EQ(readAll(target), "keep");
    }
}

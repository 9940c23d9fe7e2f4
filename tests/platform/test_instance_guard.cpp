#include "LockFileInstanceGuard.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using velorix::InstanceGuard;
using velorix::LockFileInstanceGuard;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class InstanceGuardTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_F(InstanceGuardTest, SecondCopyIsRefusedAndLeavesTheFirstCopysLockAlone)
{
    LockFileInstanceGuard first(QStringLiteral("global_velorix_8"), dir.path());
    ASSERT_EQ(first.acquire(), InstanceGuard::Result::Acquired);
    EXPECT_EQ(QFileInfo(first.lockFilePath()).fileName(), QStringLiteral("global_velorix_8.lock"));
    const QByteArray owner = readAll(first.lockFilePath());
    ASSERT_FALSE(owner.isEmpty());

    LockFileInstanceGuard second(QStringLiteral("global_velorix_8"), dir.path());
    EXPECT_EQ(second.acquire(), InstanceGuard::Result::HeldElsewhere);
    second.release();
    EXPECT_EQ(readAll(first.lockFilePath()), owner) << "the refused copy touched the lock";

    first.release();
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
    LockFileInstanceGuard guard(QStringLiteral("global_velorix_8"), plain.fileName());
    EXPECT_EQ(guard.acquire(), InstanceGuard::Result::Unavailable);
}

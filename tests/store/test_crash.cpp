#include "StoreTestSupport.h"
#include "TestSeed.h"

#include <uTables.h>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::test;

namespace {

// The child stores attempt after attempt, each with its number as extra
// information and number % 101 as score, and reports each committed number.
[[noreturn]] void storeAttemptsForever(const StoreConfig &config, int reportFd, int first)
{
    for (int attempt = first;; ++attempt) {
        QString reply;
        try {
            TDBTransaction transaction(config);
            transaction.AddTestResult(QStringLiteral("1;1;1;%1;1;%2").arg(attempt % 101).arg(attempt), reply);
        } catch (const std::exception &) {
            _exit(2);
        }
        if (reply != QLatin1String(""))
            _exit(3);
        if (write(reportFd, &attempt, sizeof attempt) != sizeof attempt)
            _exit(4);
    }
}

} // namespace

TEST(Crash, KilledMidTransactionLosesNoReportedCommit)
{
    TestDatabase db;
    QRandomGenerator random = seededRandom("Crash.KilledMidTransactionLosesNoReportedCommit");
    int lastReported = 0;
    for (int round = 0; round < 20; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            storeAttemptsForever(db.config(), fds[1], lastReported + 1);
        }
        close(fds[1]);
        // Let it commit a few times, then kill it at a random moment.
        const int wanted = 1 + int(random.bounded(5));
        int reports = 0;
        pollfd p{fds[0], POLLIN, 0};
        while (reports < wanted && poll(&p, 1, 10000) > 0) {
            int attempt = 0;
            if (read(fds[0], &attempt, sizeof attempt) != sizeof attempt)
                break;
            lastReported = attempt;
            ++reports;
        }
        usleep(useconds_t(random.bounded(20000)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Reports that were in flight when it died still count.
        int attempt = 0;
        while (read(fds[0], &attempt, sizeof attempt) == sizeof attempt)
            lastReported = attempt;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << WEXITSTATUS(status);
        ASSERT_GT(reports, 0) << "round " << round;

        TDM dm(db.config());
        dm.Query.SQL << "PRAGMA integrity_check";
        dm.Query.Open();
        EXPECT_EQ(dm.Query.FieldAsString(0), "ok") << "round " << round;
        dm.Query.ClearStatement();
        dm.Query.SQL << "SELECT R_Num_Pop, R_Last_Res, R_Dop_Inf, count(*) OVER () FROM results";
        dm.Query.Open();
        ASSERT_EQ(dm.Query.RecordCount(), 1);
        const int stored = dm.Query.FieldAsInteger(0);
        // Every reported commit is there; at most one more landed unreported.
        EXPECT_GE(stored, lastReported) << "round " << round;
        EXPECT_LE(stored, lastReported + 1) << "round " << round;
        // No partial attempt: count, score and extra information belong together.
        EXPECT_EQ(dm.Query.FieldAsInteger(1), stored % 101) << "round " << round;
        EXPECT_EQ(dm.Query.FieldAsString(2), QString::number(stored)) << "round " << round;
        lastReported = stored;
    }
}

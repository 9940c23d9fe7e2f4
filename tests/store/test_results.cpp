#include "StoreTestSupport.h"

#include <uDBInterface.h>

#include <gtest/gtest.h>

#include <limits>

using namespace velorix;
using namespace velorix::test;

namespace {

QString addResult(const StoreConfig &config, const QString &record)
{
    return run(config, [&](TDBTransaction &t, QString &r) { t.AddTestResult(record, r); });
}

QString results(const StoreConfig &config, const QString &userId)
{
    return run(config, [&](TDBTransaction &t, QString &r) { t.GetUserResults(userId, r); });
}

} // namespace

TEST(Results, StatisticsFoldEachAttempt)
{
    const struct { std::vector<int> scores; const char *row; } cases[] = {
        {{70}, "1/2/3/70/70/70/1/x"},
        {{70, 81}, "1/2/3/81/81/76/2/x"},       // 75.5 goes to the even 76
        {{70, 75}, "1/2/3/75/75/72/2/x"},       // 72.5 goes to the even 72
        {{70, 75, 76}, "1/2/3/76/76/73/3/x"},   // from the rounded average, not the exact mean
        {{80, 80}, "1/2/3/80/80/80/2/x"},       // equal to the best keeps the best
        {{90, 40}, "1/2/3/40/90/65/2/x"},       // lower changes last and average only
        {{0, 1}, "1/2/3/1/1/0/2/x"},            // 0.5 goes to the even 0
        {{1, 2}, "1/2/3/2/2/2/2/x"},            // 1.5 goes to the even 2
    };
    for (const auto &c : cases) {
        TestDatabase db;
        for (int score : c.scores)
            ASSERT_EQ(addResult(db.config(), QStringLiteral("1;2;3;%1;5;x").arg(score)), "");
        EXPECT_EQ(results(db.config(), "5"), c.row) << c.scores.size() << " attempts";
    }
}

TEST(Results, RowsPerUserAndTest)
{
    TestDatabase db;
    EXPECT_EQ(results(db.config(), "5"), "nil");
    ASSERT_EQ(addResult(db.config(), "1;1;1;70;5;first"), "");
    ASSERT_EQ(addResult(db.config(), "1;1;1;90;5;second / with slash"), "");
    ASSERT_EQ(addResult(db.config(), "1;1;2;60;5;-"), "");
    ASSERT_EQ(addResult(db.config(), "1;1;1;50;6;other user"), "");
    EXPECT_EQ(results(db.config(), "5"), "1/1/1/90/90/80/2/second / with slash;1/1/2/60/60/60/1/-");
    EXPECT_EQ(results(db.config(), "6"), "1/1/1/50/50/50/1/other user");
}

TEST(Results, MalformedRecordsAnswerFalse)
{
    TestDatabase db;
    // Empty extra information is a dropped trailing field: five fields.
    for (const char *record : {"1;1;1;70;5", "1;1;1;70;5;", "1;1;1;70;5;x;y", "a;1;1;70;5;x", "1;1;1;70;;x",
                               "1;1;1;70;five;x", "1;1;1;99999999999;5;x", ""})
        EXPECT_EQ(addResult(db.config(), QString::fromUtf8(record)), "false") << record;
    EXPECT_EQ(results(db.config(), "5"), "nil");
    for (const char *record : {"", "5;6", "x"})
        EXPECT_EQ(results(db.config(), QString::fromUtf8(record)), "false") << record;
}

TEST(Results, OverflowAnswersFalseAndKeepsTheRow)
{
    TestDatabase db;
    const qint32 big = std::numeric_limits<qint32>::max();
    ASSERT_EQ(addResult(db.config(), QStringLiteral("1;1;1;%1;5;x").arg(big)), "");
    EXPECT_EQ(addResult(db.config(), "1;1;1;10;5;y"), "false");
    EXPECT_EQ(results(db.config(), "5"), QStringLiteral("1/1/1/%1/%1/%1/1/x").arg(big));
}

TEST(Results, DuplicateRowsAreUpdatedAlikeFromTheFirst)
{
    TestDatabase db;
    {
        TDM dm(db.config());
        dm.Database.ExecuteDirect(
            "INSERT INTO results VALUES (5,1,1,1,60,60,60,1,'a'), (5,1,1,1,10,10,10,4,'b')");
    }
    ASSERT_EQ(addResult(db.config(), "1;1;1;90;5;c"), "");
    EXPECT_EQ(results(db.config(), "5"), "1/1/1/90/90/75/2/c;1/1/1/90/90/75/2/c");
}

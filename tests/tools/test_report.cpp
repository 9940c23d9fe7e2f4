// The class report: its numbers on a small store (on the file and, in the
// server run, on the test server), its escaping, the empty store, and the
// tool's exit statuses.

#include "../store/StoreTestSupport.h"

#include <ReportHtml.h>
#include <StoreEngine.h>
#include <uDBInterface.h>
#include <StoreReport.h>

#include "ToolRun.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

namespace {

// Runs the database tool whose path comes in at compile time through VELORIX_DB_TOOL and returns
// its exit code and its output streams.
Outcome tool(const QStringList &arguments)
{
    return runTool(QStringLiteral(VELORIX_DB_TOOL), arguments);
}

// The store given to the tool: the file, or the server.
QStringList storeArguments(const TestDatabase &db)
{
    // A server store is named by --server and the configured server, a file store by its path as a
    // positional argument.
    return db.onServer() ? QStringList{QStringLiteral("--server"), db.config().databaseServer} : QStringList{db.path()};
}

// Through the store itself: the shell's command keeps one letter of a class
// and needs one, but an imported or older store may hold any text.
QString addUser(const StoreConfig &config, const QString &name, const QString &surname, const QString &letter,
                qint32 privileges = 0)
{
    QString reply;
    // The 8 is the grade, which the report joins with the letter into class names such as 8а;
    // callers use the reply as the new user's id.
    TDBInt(config).AddUser(name, QString(), surname, QString(), QString(), QStringLiteral("pw"), letter, QString(), 8,
                           privileges, reply);
    return reply;
}

void attempts(const StoreConfig &config, const QString &id, const QString &test, std::initializer_list<int> scores)
{
    // Each score is stored as its own attempt in the order given, so the last score listed is the
    // test's last result; any non-empty reply fails the test, and the ASSERT leaves only this
    // helper.
    for (int score : scores)
        ASSERT_EQ(run(config, [&](TDBTransaction &t, QString &r) {
                      t.AddTestResult(QStringLiteral("%1;%2;%3;note").arg(test).arg(score).arg(id), r);
                  }),
                  "");
}

// Pupils in three classes of grade 8 (one letter with a blank in it), a
// pupil without results and a privileged user.
void fillSchool(const StoreConfig &config)
{
    // Ёлкин must sort between Алексеев and Петров in the expected lines, which a sort by code
    // point would not give, since Ё comes before А.
    const QString petrov = addUser(config, "Пётр", "Петров", "а");
    const QString alekseev = addUser(config, "Иван", "Алексеев", "а");
    addUser(config, "Олег", "Ёлкин", "а");
    const QString sidorova = addUser(config, "Анна", "Сидорова", "б");
    // An empty letter and privileges 1: this user appears only when the filter includes privileged
    // users, and then in a class with an empty name.
    const QString teacher = addUser(config, "Мария", "Учитель", "", 1);
    const QString kotov = addUser(config, "Кот", "Котов", "а б");
    attempts(config, petrov, "1;1;1", {70, 81});     // best 81, last 81, average 76 (75.5 to even), 2 attempts
    attempts(config, petrov, "1;1;2", {40});
    attempts(config, alekseev, "1;1;1", {90, 60});   // best 90, last 60, average 75
    attempts(config, alekseev, "2;1;1", {100});
    attempts(config, sidorova, "1;1;1", {55});
    attempts(config, sidorova, "1;1;2", {9});
    attempts(config, teacher, "3;1;1", {100});
    attempts(config, kotov, "1;1;1", {10});
}

// Fixed two decimals, so averages compare as exact text, e.g. 77.75 or 55.00.
QString number(double value)
{
    return QString::number(value, 'f', 2);
}

// The report's numbers as one line a class, so a case states them whole.
QString describe(const ClassReport &report)
{
    QStringList tests;
    for (const ReportTest &test : report.tests)
        tests << test.label();
    QStringList lines{QStringLiteral("tests %1; pupils %2 results %3 attempts %4 avg %5")
                          .arg(tests.join(' '))
                          .arg(report.pupils)
                          .arg(report.results)
                          .arg(report.attempts)
                          .arg(number(report.averageBest))};
    for (const ReportClass &entry : report.classes) {
        QStringList pupils;
        for (const ReportPupil &pupil : entry.pupils)
            pupils << pupil.surname;
        QStringList parts{QStringLiteral("[%1] %2; results %3 attempts %4 avg %5")
                              .arg(entry.name, pupils.join(','))
                              .arg(entry.results)
                              .arg(entry.attempts)
                              .arg(number(entry.averageBest))};
        // A class holds one summary per report test, in the same order, so index t pairs each
        // summary with its label, even for tests no pupil of the class took.
        for (int t = 0; t < report.tests.size(); ++t) {
            const ReportTestSummary &summary = entry.tests.at(t);
            QStringList bins;
            // Only non-empty bins are printed, as index:count, so {} means no pupil of the class
            // has the test.
            for (int b = 0; b < 10; ++b)
                if (summary.bins.at(size_t(b)))
                    bins << QStringLiteral("%1:%2").arg(b).arg(summary.bins.at(size_t(b)));
            parts << QStringLiteral("%1 n%2 %3 {%4}")
                         .arg(report.tests.at(t).label())
                         .arg(summary.pupils)
                         .arg(number(summary.averageBest), bins.join(' '));
        }
        QStringList missing;
        for (const ReportMissing &chapter : entry.missing) {
            QStringList who;
            // Both pupil and lacking hold indices, into the class's pupils and into the report's
            // tests, resolved here to surnames and labels.
            for (const auto &[pupil, lacking] : chapter.pupils) {
                QStringList labels;
                for (int t : lacking)
                    labels << report.tests.at(t).label();
                who << entry.pupils.at(pupil).surname + '(' + labels.join(' ') + ')';
            }
            missing << QStringLiteral("%1: %2").arg(chapter.chapter).arg(who.join(' '));
        }
        // Written even when nothing is missing, which leaves the bare trailing "missing " seen in
        // the expected lines.
        parts << QStringLiteral("missing ") + missing.join(QStringLiteral(" | "));
        lines << parts.join(QStringLiteral("; "));
    }
    // Filtered class names the store does not have come back in unknownClasses instead of failing
    // the report.
    if (!report.unknownClasses.isEmpty())
        lines << QStringLiteral("unknown ") + report.unknownClasses.join(',');
    return lines.join('\n');
}

struct NumbersCase
{
    const char *what;
    ReportFilter filter;
    QStringList expected;
};

// Worked numbers for the first case: class 8а has four best results, 81 + 40 + 90 + 100 = 311, and
// 311 / 4 = 77.75; the seven best results of the store sum to 385, and 385 / 7 = 55.00. Each
// filter lists classes, chapters and whether privileged users are included.
const NumbersCase kNumbersCases[] = {
    {"every class; the privileged user's test is no test of the report",
     {},
     {"tests 1.1.1 1.1.2 2.1.1; pupils 5 results 7 attempts 9 avg 55.00",
      "[8а] Алексеев,Ёлкин,Петров; results 4 attempts 6 avg 77.75; 1.1.1 n2 85.50 {8:1 9:1}; 1.1.2 n1 40.00 {4:1};"
      " 2.1.1 n1 100.00 {9:1}; missing 1: Алексеев(1.1.2) Ёлкин(1.1.1 1.1.2) | 2: Ёлкин(2.1.1) Петров(2.1.1)",
      "[8а б] Котов; results 1 attempts 1 avg 10.00; 1.1.1 n1 10.00 {1:1}; 1.1.2 n0 0.00 {}; 2.1.1 n0 0.00 {};"
      " missing 1: Котов(1.1.2) | 2: Котов(2.1.1)",
      "[8б] Сидорова; results 2 attempts 2 avg 32.00; 1.1.1 n1 55.00 {5:1}; 1.1.2 n1 9.00 {0:1}; 2.1.1 n0 0.00 {};"
      " missing 2: Сидорова(2.1.1)"}},
    {"one class and one chapter; the tests stay those of the whole store",
     {{"8б", "9в"}, {1}, false},
     {"tests 1.1.1 1.1.2; pupils 1 results 2 attempts 2 avg 32.00",
      "[8б] Сидорова; results 2 attempts 2 avg 32.00; 1.1.1 n1 55.00 {5:1}; 1.1.2 n1 9.00 {0:1}; missing ",
      "unknown 9в"}},
    {"a class letter with a blank is a class of its own",
     {{"8а б"}, {2}, false},
     {"tests 2.1.1; pupils 1 results 0 attempts 0 avg 0.00",
      "[8а б] Котов; results 0 attempts 0 avg 0.00; 2.1.1 n0 0.00 {}; missing 2: Котов(2.1.1)"}},
    {"with the privileged users, who come last, without a class",
     {{}, {3}, true},
     {"tests 3.1.1; pupils 6 results 1 attempts 1 avg 100.00",
      "[8а] Алексеев,Ёлкин,Петров; results 0 attempts 0 avg 0.00; 3.1.1 n0 0.00 {};"
      " missing 3: Алексеев(3.1.1) Ёлкин(3.1.1) Петров(3.1.1)",
      "[8а б] Котов; results 0 attempts 0 avg 0.00; 3.1.1 n0 0.00 {}; missing 3: Котов(3.1.1)",
      "[8б] Сидорова; results 0 attempts 0 avg 0.00; 3.1.1 n0 0.00 {}; missing 3: Сидорова(3.1.1)",
      "[] Учитель; results 1 attempts 1 avg 100.00; 3.1.1 n1 100.00 {9:1}; missing "}},
};

} // namespace

TEST(Report, NumbersFollowTheStore)
{
    TestDatabase db;
    fillSchool(db.config());
    const std::unique_ptr<StoreEngine> engine = openStoreEngine(db.config());
    // Each case is compared as one joined string, so a mismatch shows every line, and SCOPED_TRACE
    // names the case in the failure.
    for (const NumbersCase &c : kNumbersCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(makeClassReport(*engine, c.filter)).toStdString(), c.expected.join('\n').toStdString());
    }

    // The cells hold the row's own statistics: last and average are not the best.
    const ClassReport report = makeClassReport(*engine, {});
    const ReportPupil &alekseev = report.classes.at(0).pupils.at(0);
    ASSERT_TRUE(alekseev.cells.at(0).has_value());
    EXPECT_EQ(alekseev.cells.at(0)->best, 90);
    EXPECT_EQ(alekseev.cells.at(0)->last, 60);
    EXPECT_EQ(alekseev.cells.at(0)->average, 75);
    EXPECT_EQ(alekseev.cells.at(0)->attempts, 2);
    const ReportPupil &petrov = report.classes.at(0).pupils.at(2);
    ASSERT_TRUE(petrov.cells.at(0).has_value());
    EXPECT_EQ(petrov.cells.at(0)->average, 76);
    // Cell 2 is test 2.1.1, which Petrov never took, so the optional stays empty.
    EXPECT_FALSE(petrov.cells.at(2).has_value());
}

TEST(Report, BinsHoldTheirEdgesAndOutliers)
{
    TestDatabase db;
    const StoreConfig &config = db.config();
    // One pupil a score: each edge of a bin, and scores outside 0–100.
    const int scores[] = {0, 9, 10, 19, 89, 90, 100, -5, 130};
    for (int i = 0; i < int(std::size(scores)); ++i) {
        const QString id = addUser(config, QStringLiteral("Имя%1").arg(i), QStringLiteral("Фамилия%1").arg(i), "в");
        attempts(config, id, "1;2;3", {scores[i]});
    }
    const std::unique_ptr<StoreEngine> engine = openStoreEngine(config);
    const ClassReport report = makeClassReport(*engine, {});
    ASSERT_EQ(report.classes.size(), 1);
    const ReportTestSummary &summary = report.classes.at(0).tests.at(0);
    const std::array<int, 10> expected{3, 2, 0, 0, 0, 0, 0, 0, 1, 3};
    EXPECT_EQ(summary.bins, expected);
    EXPECT_EQ(summary.pupils, 9);
    // The average uses the raw best scores, outliers included: 442 / 9.
    EXPECT_DOUBLE_EQ(summary.averageBest, (0 + 9 + 10 + 19 + 89 + 90 + 100 - 5 + 130) / 9.0);
}

// Only the file lets a test have two rows; the server's key refuses it.
// (The ReportFile cases run on the file only.)
TEST(ReportFile, TheFirstStoredRowOfATestCounts)
{
    TestDatabase db;
    const QString id = addUser(db.config(), "Анна", "Сидорова", "б");
    attempts(db.config(), id, "1;1;1", {55});
    const std::unique_ptr<StoreEngine> engine = openStoreEngine(db.config());
    // A second row for the same pupil and test 1.1.1, written straight into the results table with
    // 99 in every score field.
    engine->insert("results", {{"U_id", id.toInt()}, {"R_Glava", 1}, {"R_Razv", 1}, {"R_Test_Num", 1},
                               {"R_Last_Res", 99}, {"R_Best_Res", 99}, {"R_Avg_Res", 99}, {"R_Num_Pop", 1},
                               {"R_Dop_Inf", "later row"}});
    const ClassReport report = makeClassReport(*engine, {});
    ASSERT_EQ(report.classes.size(), 1);
    // Still 55 from the first row, and the extra row does not count as another result.
    EXPECT_EQ(report.classes.at(0).pupils.at(0).cells.at(0)->best, 55);
    EXPECT_EQ(report.results, 1);
}

TEST(Report, HostileNamesShowAsTyped)
{
    TestDatabase db;
    const StoreConfig &config = db.config();
    // Stored names that look like markup or an entity; the report must escape them, entity
    // included, and not pass them through.
    const QString script = addUser(config, "\"&amp;", "<script>alert(1)</script>", "а");
    const QString quote = addUser(config, "O'Neil", "<img src=x onerror=alert(2)>", "<b> б");
    attempts(config, script, "1;1;1", {77});
    attempts(config, quote, "1;1;1", {33});

    QTemporaryDir dir;
    const QString file = dir.filePath("report.html");
    const Outcome o = tool(QStringList{"report", "--output", file} + storeArguments(db));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QString html = QString::fromUtf8(readFile(file));
    // The surname precedes the first name, and the & of the stored &amp; is escaped again to
    // &amp;amp;.
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt; &quot;&amp;amp;")) << html.toStdString();
    EXPECT_TRUE(html.contains("&lt;img src=x onerror=alert(2)&gt; O&#39;Neil"));
    // The class name is the grade followed by the letter, so the letter's markup is escaped inside
    // the name span.
    EXPECT_TRUE(html.contains("Класс <span class=\"name\">8&lt;b&gt; б</span>"));
    // Nothing runs and nothing is fetched: no element but the report's own.
    EXPECT_FALSE(html.contains("<script", Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains("<img", Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains("<b>"));
    // Every "<" of a stored text is escaped, so a tag here is the report's own.
    EXPECT_FALSE(html.contains(QRegularExpression("<[^>]*\\b(src|href)\\s*=|url\\(|@import|<link",
                                                  QRegularExpression::CaseInsensitiveOption)));
}

TEST(Report, AnEmptyStoreSaysNoResultsYet)
{
    TestDatabase db;
    // Without --output the HTML goes to standard output.
    Outcome o = tool(QStringList{"report"} + storeArguments(db));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains("Результатов пока нет.")) << o.out.toStdString();
    EXPECT_TRUE(o.out.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(o.out.trimmed().endsWith("</html>"));
    EXPECT_FALSE(o.out.contains("<table"));

    // Pupils without a result are no results either.
    addUser(db.config(), "Пётр", "Петров", "а");
    // Filtering by the class that now has a pupil still finds no results.
    o = tool(QStringList{"report", "--class", "8а"} + storeArguments(db));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains("Результатов пока нет.")) << o.out.toStdString();

    QTemporaryDir dir;
    const QString pdf = dir.filePath("empty.pdf");
    o = tool(QStringList{"report", "--pdf", pdf} + storeArguments(db));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.isEmpty()) << "with --pdf alone no HTML";
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF-"));
}

TEST(Report, ToolReportsTheNumbersAndNamesUnknownClasses)
{
    TestDatabase db;
    fillSchool(db.config());
    QTemporaryDir dir;
    const QString html = dir.filePath("r.html");
    const QString pdf = dir.filePath("r.pdf");
    // Class 8а with chapter 1 keeps Алексеев's 90 and Петров's 81 and 40; class 9в does not exist,
    // which only gives a warning, so the exit code stays 0.
    const Outcome o = tool(QStringList{"report", "--class", "8а", "--class", "9в", "--chapter", "1", "--output",
                                       html, "--pdf", pdf} + storeArguments(db));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("no class 9в")) << o.err.toStdString();
    const QString page = QString::fromUtf8(readFile(html));
    EXPECT_TRUE(page.contains("средний лучший балл: 70,3")) << "(90 + 81 + 40) / 3 in class 8а, chapter 1";
    // A cell shows the best score with the last score and the attempt count beneath it, and spells
    // out all four numbers in its title.
    EXPECT_TRUE(page.contains("title=\"лучший 90, последний 60, средний 75, попыток 2\">90<small>60 · 2</small>"));
    EXPECT_FALSE(page.contains("Сидорова"));
    EXPECT_FALSE(page.contains("2.1.1"));
    // The average chart: one bar a test with attempts in the class.
    EXPECT_EQ(page.count(QStringLiteral("fill=\"%1\"").arg(kAverageBarColor)), 2);
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF-"));
}

struct UsageCase
{
    QStringList arguments;
    int exitCode;
};

TEST(ReportFile, WrongUsageAndUnreadableStores)
{
    TestDatabase db;
    QTemporaryDir dir;
    const QString path = db.path();
    // Exit code 2 marks wrong usage: bad or missing option values, an empty class, a repeated
    // --output, an unknown option, two stores, no store, and the two rejected users and results
    // calls. Exit code 1 marks a store that cannot be opened or an output file that cannot be
    // written.
    const UsageCase cases[] = {
        {{"report", "--chapter", "one", path}, 2},
        {{"report", "--chapter", path}, 2},
        {{"report", "--class", "", path}, 2},
        {{"report", "--output", "a.html", "--output", "b.html", path}, 2},
        {{"report", "--pdf"}, 2},
        {{"report", "--bogus", path}, 2},
        {{"report", path, path}, 2},
        {{"users", "--class", "8а", path}, 2},
        {{"results", "--csv", "--all-users", path}, 2},
        {{"report"}, 2},
        {{"report", dir.filePath("missing.adb")}, 1},
        {{"report", "--output", dir.filePath("no/such/folder/r.html"), path}, 1},
        {{"report", "--pdf", dir.filePath("no/such/folder/r.pdf"), path}, 1},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome o = tool(c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err.toStdString();
        EXPECT_FALSE(o.err.isEmpty());
        // A failing run writes its message to standard error and nothing to standard output.
        EXPECT_TRUE(o.out.isEmpty()) << o.out.toStdString();
    }
    // A file that is no database says why.
    QFile junk(dir.filePath("junk.adb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all");
    junk.close();
    const Outcome o = tool({"report", junk.fileName()});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.startsWith("velorix-db: ")) << o.err.toStdString();
}

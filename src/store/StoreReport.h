#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace velorix {

class StoreEngine;

/// Which part of the store a class report covers.
struct ReportFilter
{
    /// Classes as stored: the class number followed by the class letter
    /// ("8а"), compared exactly. Empty: every class.
    QStringList classes;
    /// Empty: every chapter.
    QList<qint32> chapters;
    /// Privileged users (who belong to no class) are left out unless set.
    bool allUsers = false;
};

/// One test, as the course numbers it.
struct ReportTest
{
    qint32 chapter = 0;
    qint32 section = 0;
    qint32 test = 0;

    /// "chapter.section.test".
    QString label() const;
    bool operator==(const ReportTest &other) const
    {
        return chapter == other.chapter && section == other.section && test == other.test;
    }
};

/// A pupil's row of one test.
struct ReportCell
{
    qint32 best = 0;
    qint32 last = 0;
    qint32 average = 0;
    qint32 attempts = 0;
};

struct ReportPupil
{
    qint32 id = 0;
    QString surname;
    QString name;
    /// One entry per test of the report, in the report's test order; empty
    /// where the pupil has not attempted the test.
    QList<std::optional<ReportCell>> cells;
};

/// How one class did in one test.
struct ReportTestSummary
{
    /// Pupils of the class who attempted the test.
    int pupils = 0;
    /// Mean of those pupils' best scores; 0 when none attempted it.
    double averageBest = 0;
    /// Best scores in bins of 10: 0–9, 10–19, …, 80–89 and 90–100. A score
    /// below 0 counts in the first bin, one above 100 in the last.
    std::array<int, 10> bins{};
};

/// The pupils of a class who lack tests of one chapter.
struct ReportMissing
{
    qint32 chapter = 0;
    /// Index into the class's pupils, and for each the indexes of the tests
    /// (into the report's tests) of the chapter the pupil has not attempted.
    QList<std::pair<int, QList<int>>> pupils;
};

struct ReportClass
{
    /// The class number and letter as stored; empty for the users who belong
    /// to no class (privileged users, or pupils stored without a class).
    QString name;
    /// Sorted by surname, then name, as a Russian reader sorts them.
    QList<ReportPupil> pupils;
    /// One per test of the report.
    QList<ReportTestSummary> tests;
    /// One per chapter of the report that has a pupil lacking one of its tests.
    QList<ReportMissing> missing;
    /// Attempts of the class's pupils summed over their tests.
    qint64 attempts = 0;
    /// Tests attempted, summed over the pupils.
    int results = 0;
    /// Mean of every best score of the class; 0 without results.
    double averageBest = 0;
};

/// The class report: every result of the selected classes and chapters.
struct ClassReport
{
    /// Every test of the selected chapters that a user the report counts has
    /// attempted, in any class (privileged users only with allUsers), ordered
    /// by chapter, section and test. A test nobody in a class has attempted
    /// still counts as a test of its chapter there.
    QList<ReportTest> tests;
    /// Ordered by class number, then letter; users of no class last.
    QList<ReportClass> classes;
    /// Classes of the filter that the store does not hold.
    QStringList unknownClasses;
    int pupils = 0;
    qint64 attempts = 0;
    int results = 0;
    double averageBest = 0;

    /// True when the report holds no result at all.
    bool empty() const { return results == 0; }
};

/// Called while the report is made: `done` of `total` steps of `stage`.
using ReportProgress = std::function<void(const QString &stage, int done, int total)>;

/// Reads the users and results of `engine` and makes the report `filter`
/// asks for. Where a pupil has more than one row for a test, the first stored
/// row counts, as it does for the store's own operations. Raises
/// db::EngineError when the store cannot be read.
ClassReport makeClassReport(StoreEngine &engine, const ReportFilter &filter,
                            const ReportProgress &progress = {});

} // namespace velorix

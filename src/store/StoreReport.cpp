/*
 * makeClassReport reads every user and result row once and builds a report grouped by class. It
 * first decides which users are counted (their tests become columns) and which are included (they
 * get rows). Test columns are ordered by chapter, section and test. Pupils are grouped into sorted
 * classes, each cell takes the first stored result for its test, and per-class and overall totals
 * follow. Progress goes to an optional callback.
 */
#include "StoreReport.h"

#include "StoreEngine.h"

#include <IntegerText.h>

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace velorix {

namespace {

using TestKey = std::tuple<qint32, qint32, qint32>;

// For privileged users the class fields stay empty and zero, which sorts them last as users of no
// class.
struct UserEntry
{
    qint32 id = 0;
    QString surname;
    QString name;
    QString className;
    qint32 classNumber = 0;
    QString classLetter;
};

qint32 integerOr(const QString &text, qint32 fallback)
{
    return toInt32(text).value_or(fallback);
}

int binOf(qint32 score)
{
    // Best scores fall into ten bins of width 10: 37 goes to bin 3, while 100 and above are
    // clamped to bin 9. A negative score divides toward zero and is then clamped to bin 0.
    return std::clamp(score / 10, 0, 9);
}

} // namespace

QString ReportTest::label() const
{
    // For example, chapter 2, section 1, test 3 gives "2.1.3".
    return QStringLiteral("%1.%2.%3").arg(chapter).arg(section).arg(test);
}

ClassReport makeClassReport(StoreEngine &engine, const ReportFilter &filter, const ReportProgress &progress)
{
    // report() calls the progress callback only when one was given.
    const auto report = [&](const QString &stage, int done, int total) {
        if (progress)
            progress(stage, done, total);
    };
    report(QStringLiteral("reading the store"), 0, 2);
    // Columns by position: the rows are many, and the select fixes the order.
    const StoreRows users = engine.select(QStringLiteral(
        "SELECT U_id, U_SurName, U_name, U_class_numb, U_class_literal, U_Privileges FROM users"));
    report(QStringLiteral("reading the store"), 1, 2);
    const StoreRows results = engine.select(
        QStringLiteral("SELECT U_id, R_Glava, R_Razv, R_Test_Num, R_Last_Res, R_Best_Res, R_Avg_Res, R_Num_Pop"
                       " FROM results ORDER BY ")
        + engine.additionOrder(QStringLiteral("results")));
    report(QStringLiteral("reading the store"), 2, 2);

    ClassReport out;
    // An empty class filter means every class is wanted.
    const std::set<QString> wanted(filter.classes.cbegin(), filter.classes.cend());
    std::set<QString> seenClasses;
    QHash<qint32, UserEntry> included;
    // Whose attempts make a test one of the report's: anyone the report
    // counts, in whatever class, so a class filter leaves the tests as they are.
    std::set<qint32> counted;
    for (int r = 0; r < users.count(); ++r) {
        const std::optional<qint32> id = toInt32(users.text(r, 0));
        if (!id)
            continue;
        UserEntry user;
        user.id = *id;
        user.surname = users.text(r, 1);
        user.name = users.text(r, 2);
        // A user is privileged only when U_Privileges reads exactly "1"; such users have no class.
        const bool privileged = users.text(r, 5) == QLatin1String("1");
        if (!privileged) {
            user.classNumber = integerOr(users.text(r, 3), 0);
            user.classLetter = users.text(r, 4);
            // The class name is the number's text followed by the letter, for example "7" and "A"
            // give "7A".
            user.className = users.text(r, 3) + user.classLetter;
            seenClasses.insert(user.className);
        }
        if (privileged && !filter.allUsers)
            continue;
        counted.insert(user.id);
        // With a class filter, users outside it, or with no class, still count toward the test
        // columns but get no row.
        if (!wanted.empty() && (user.className.isEmpty() || !wanted.count(user.className)))
            continue;
        included.insert(user.id, user);
    }
    // Filter names that no user's class matched are listed once each.
    for (const QString &name : filter.classes)
        if (!seenClasses.count(name) && !out.unknownClasses.contains(name))
            out.unknownClasses << name;

    const std::set<qint32> chapters(filter.chapters.cbegin(), filter.chapters.cend());
    std::set<TestKey> testKeys;
    struct Row
    {
        qint32 user;
        TestKey test;
        ReportCell cell;
    };
    std::vector<Row> rows;
    rows.reserve(results.count());
    for (int r = 0; r < results.count(); ++r) {
        const std::optional<qint32> user = toInt32(results.text(r, 0));
        const std::optional<qint32> chapter = toInt32(results.text(r, 1));
        const std::optional<qint32> section = toInt32(results.text(r, 2));
        const std::optional<qint32> test = toInt32(results.text(r, 3));
        if (!user || !chapter || !section || !test)
            continue;
        // The chapter filter removes tests both from the columns and from the cells.
        if (!chapters.empty() && !chapters.count(*chapter))
            continue;
        const TestKey key{*chapter, *section, *test};
        // A test becomes a column when any counted user has a result for it, including users the
        // class filter left out.
        if (counted.count(*user))
            testKeys.insert(key);
        if (!included.contains(*user))
            continue;
        ReportCell cell;
        cell.last = integerOr(results.text(r, 4), 0);
        cell.best = integerOr(results.text(r, 5), 0);
        cell.average = integerOr(results.text(r, 6), 0);
        cell.attempts = integerOr(results.text(r, 7), 0);
        rows.push_back({*user, key, cell});
    }
    std::map<TestKey, int> testIndex;
    // std::set orders keys by chapter, section and test. The chapters therefore come contiguous,
    // which the missing-test loop below relies on.
    for (const TestKey &key : testKeys) {
        testIndex.emplace(key, int(out.tests.size()));
        out.tests.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key)});
    }
    const int testCount = int(out.tests.size());

    // Classes, and each included user's row in one.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    // Numeric mode compares runs of digits by their value, so "2" sorts before "10".
    collator.setNumericMode(true);
    std::vector<const UserEntry *> ordered;
    ordered.reserve(included.size());
    for (const UserEntry &user : std::as_const(included))
        ordered.push_back(&user);
    std::sort(ordered.begin(), ordered.end(), [&](const UserEntry *a, const UserEntry *b) {
        // Users of no class go last; classes by number, then letter.
        if (a->className.isEmpty() != b->className.isEmpty())
            return b->className.isEmpty();
        if (a->classNumber != b->classNumber)
            return a->classNumber < b->classNumber;
        if (a->className != b->className) {
            const int byLetter = collator.compare(a->classLetter, b->classLetter);
            // When the letters collate as equal, the raw names decide, so two different classes
            // never interleave.
            return byLetter != 0 ? byLetter < 0 : a->className < b->className;
        }
        if (const int c = collator.compare(a->surname, b->surname))
            return c < 0;
        if (const int c = collator.compare(a->name, b->name))
            return c < 0;
        // Ending on id makes the order total.
        return a->id < b->id;
    });
    QHash<qint32, std::pair<int, int>> place;  // user id → class, pupil
    for (const UserEntry *user : ordered) {
        // Sorting keeps each class together, so a change of name starts a new class.
        if (out.classes.isEmpty() || out.classes.constLast().name != user->className) {
            ReportClass entry;
            entry.name = user->className;
            entry.tests.resize(testCount);
            out.classes << entry;
        }
        ReportClass &entry = out.classes.last();
        ReportPupil pupil;
        pupil.id = user->id;
        pupil.surname = user->surname;
        pupil.name = user->name;
        pupil.cells.resize(testCount);
        place.insert(user->id, {int(out.classes.size()) - 1, int(entry.pupils.size())});
        entry.pupils << pupil;
    }

    for (const Row &row : rows) {
        // Every kept row's user is included and so has a place. Included users are also counted,
        // so row.test is always in testIndex.
        const auto [klass, pupil] = place.value(row.user);
        std::optional<ReportCell> &cell = out.classes[klass].pupils[pupil].cells[testIndex.at(row.test)];
        // The first stored row of a test is the one the store's operations use.
        if (!cell)
            cell = row.cell;
    }

    for (int c = 0; c < out.classes.size(); ++c) {
        report(QStringLiteral("classes"), c, int(out.classes.size()));
        ReportClass &entry = out.classes[c];
        qint64 classSum = 0;
        std::vector<qint64> testSums(testCount, 0);
        for (const ReportPupil &pupil : std::as_const(entry.pupils)) {
            for (int t = 0; t < testCount; ++t) {
                const std::optional<ReportCell> &cell = pupil.cells.at(t);
                if (!cell)
                    continue;
                ReportTestSummary &summary = entry.tests[t];
                ++summary.pupils;
                // Only the best score feeds the bins and the averages.
                ++summary.bins[size_t(binOf(cell->best))];
                testSums[size_t(t)] += cell->best;
                classSum += cell->best;
                entry.attempts += cell->attempts;
                ++entry.results;
            }
        }
        for (int t = 0; t < testCount; ++t) {
            ReportTestSummary &summary = entry.tests[t];
            if (summary.pupils > 0)
                summary.averageBest = double(testSums[size_t(t)]) / summary.pupils;
        }
        if (entry.results > 0)
            entry.averageBest = double(classSum) / entry.results;

        // Who lacks which test, chapter by chapter.
        for (int t = 0; t < testCount;) {
            ReportMissing missing;
            missing.chapter = out.tests.at(t).chapter;
            int end = t;
            while (end < testCount && out.tests.at(end).chapter == missing.chapter)
                ++end;
            for (int p = 0; p < entry.pupils.size(); ++p) {
                QList<int> lacking;
                for (int i = t; i < end; ++i)
                    if (!entry.pupils.at(p).cells.at(i))
                        lacking << i;
                if (!lacking.isEmpty())
                    missing.pupils.append({p, lacking});
            }
            if (!missing.pupils.isEmpty())
                entry.missing << missing;
            t = end;
        }

        out.pupils += int(entry.pupils.size());
        out.attempts += entry.attempts;
        out.results += entry.results;
        // This holds a sum of best scores until the division below turns it into the average over
        // all results.
        out.averageBest += double(classSum);
    }
    if (out.results > 0)
        out.averageBest /= out.results;
    // A final call with done equal to total, after the loop reported each class as it started.
    report(QStringLiteral("classes"), int(out.classes.size()), int(out.classes.size()));
    return out;
}

} // namespace velorix

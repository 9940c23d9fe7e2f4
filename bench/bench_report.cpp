// The class report against the CSV export on one store: 1,000 pupils in 40
// classes, each having attempted all of 60 tests. Both run as a teacher runs
// them, as velorix-db processes, opening the file; the runs alternate and the
// medians are compared (goals: the report at most 1 s, at most 1.5 times the
// CSV export). The report's own steps are timed in this process beside them.

#include <ReportHtml.h>
#include <StoreEngine.h>
#include <StoreReport.h>
#include <uTables.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velorix;

namespace {

// 40 classes × 25 pupils gives 1,000 pupils. With 60 tests each, the store holds 60,000 result
// rows.
constexpr int kClasses = 40;
constexpr int kPupilsPerClass = 25;
constexpr int kChapters = 6, kSections = 2, kTestsPerSection = 5;  // 60 tests

void fill(const StoreConfig &config)
{
    CreateUserDatabase(config);
    const std::unique_ptr<StoreEngine> engine = openStoreEngine(config);
    // Class c gets number 5 + c/8 and letter c % 8. The 40 classes are numbers 5 to 9, with eight
    // letters each.
    const QString letters = QStringLiteral("абвгдежз");
    quint32 seed = 12345;
    // A linear congruential step with a fixed seed, so every run builds the same store. It returns
    // 15 bits, 0 to 32767.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    // All 61,000 inserts go into one transaction.
    engine->transaction(StoreEngine::Isolation::RowLocks, [&] {
        int id = 0;
        for (int c = 0; c < kClasses; ++c) {
            for (int p = 0; p < kPupilsPerClass; ++p) {
                ++id;
                engine->insert(QStringLiteral("users"),
                               {{QStringLiteral("U_id"), id},
                                {QStringLiteral("U_name"), QStringLiteral("Имя%1").arg(id)},
                                {QStringLiteral("U_SurName"), QStringLiteral("Фамилия%1").arg(next())},
                                {QStringLiteral("U_password"), QStringLiteral("x")},
                                {QStringLiteral("U_class_numb"), 5 + c / 8},
                                {QStringLiteral("U_class_literal"), QString(letters.at(c % 8))},
                                {QStringLiteral("U_Privileges"), 0}});
                for (int chapter = 1; chapter <= kChapters; ++chapter)
                    for (int section = 1; section <= kSections; ++section)
                        for (int test = 1; test <= kTestsPerSection; ++test) {
                            // best is 0–100 and last is 0–best, so last never exceeds best.
                            // R_Avg_Res is their integer mean, and R_Num_Pop is 1–4.
                            const int best = int(next() % 101);
                            const int last = int(next() % (best + 1));
                            engine->insert(QStringLiteral("results"),
                                           {{QStringLiteral("U_id"), id},
                                            {QStringLiteral("R_Glava"), chapter},
                                            {QStringLiteral("R_Razv"), section},
                                            {QStringLiteral("R_Test_Num"), test},
                                            {QStringLiteral("R_Last_Res"), last},
                                            {QStringLiteral("R_Best_Res"), best},
                                            {QStringLiteral("R_Avg_Res"), (best + last) / 2},
                                            {QStringLiteral("R_Num_Pop"), 1 + int(next() % 4)},
                                            {QStringLiteral("R_Dop_Inf"), QStringLiteral("Верно %1").arg(best)}});
                        }
            }
        }
    });
}

// This is the user plus system CPU of terminated, waited-for children, in ms. It only grows, so
// its difference across one finished run is that run's CPU.
double childCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct Run
{
    double wallMs = 0;
    double cpuMs = 0;
};

Run runTool(const QStringList &arguments, const QString &stdoutFile)
{
    QProcess process;
    // With no file given, the tool's stdout stays in the QProcess pipe and is never read.
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    const double cpu = childCpuMs();
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VELORIX_DB_TOOL), arguments);
    // A run that fails, or takes longer than 120 s, ends the whole bench with exit code 1.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "velorix-db %s failed: %s\n", qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    // Wall time counts from before the start, so process startup is included in both tools'
    // figures.
    return {double(clock.nsecsElapsed()) / 1e6, childCpuMs() - cpu};
}

// For an even count this takes the upper middle value: four values give index 2. An empty list
// gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives atoi 0, which becomes 1. With no argument the default is 11
    // runs.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    QTemporaryDir dir;
    const StoreConfig config = StoreConfig::forTool(dir.filePath(QStringLiteral("velorix_db.adb")));
    QElapsedTimer clock;
    clock.start();
    fill(config);
    std::printf("store: %d pupils in %d classes x %d tests, all attempted (made in %.1f s)\n",
                kClasses * kPupilsPerClass, kClasses, kChapters * kSections * kTestsPerSection,
                clock.elapsed() / 1000.0);

    const QString html = dir.filePath(QStringLiteral("report.html"));
    const QString csv = dir.filePath(QStringLiteral("results.csv"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // One of each first: the page cache holds the file for every run alike.
    runTool({QStringLiteral("results"), QStringLiteral("--csv"), config.databasePath}, csv);
    runTool({QStringLiteral("report"), QStringLiteral("--output"), html, config.databasePath}, QString());
    std::vector<double> reportWall, reportCpu, csvWall, csvCpu, pdfWall;
    for (int i = 0; i < repetitions; ++i) {
        // Alternating, and each pair in turned order, so a slow spell hits both.
        const bool reportFirst = i % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == reportFirst) {
                const Run r = runTool({QStringLiteral("report"), QStringLiteral("--output"), html, config.databasePath},
                                      QString());
                reportWall.push_back(r.wallMs);
                reportCpu.push_back(r.cpuMs);
            } else {
                const Run r = runTool({QStringLiteral("results"), QStringLiteral("--csv"), config.databasePath}, csv);
                csvWall.push_back(r.wallMs);
                csvCpu.push_back(r.cpuMs);
            }
        }
    }
    // The PDF runs a third as often, at least once; 11 repetitions give 3.
    for (int i = 0; i < std::max(1, repetitions / 3); ++i)
        pdfWall.push_back(runTool({QStringLiteral("report"), QStringLiteral("--pdf"), pdf, config.databasePath},
                                  QString()).wallMs);

    // The report's steps inside one process, key derivation apart.
    const std::unique_ptr<StoreEngine> engine = openStoreEngine(config);
    std::vector<double> makeMs, writeMs;
    for (int i = 0; i < repetitions; ++i) {
        clock.restart();
        // Building the report and writing its HTML are timed separately here, with no process
        // startup and the engine already open.
        const ClassReport report = makeClassReport(*engine, {});
        makeMs.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const QByteArray page =
            writeReportHtml(report, {}, QDateTime::currentDateTime(), ReportFlavour::Browser).html.toUtf8();
        writeMs.push_back(clock.nsecsElapsed() / 1e6);
    }

    // The goals compare medians of wall time. The CPU ratio is printed without a goal.
    const double report = median(reportWall), export_ = median(csvWall);
    std::printf("\n%-34s %10s %10s\n", "median of runs", "wall ms", "cpu ms");
    std::printf("%-34s %10.1f %10.1f\n", "velorix-db report --output", report, median(reportCpu));
    std::printf("%-34s %10.1f %10.1f\n", "velorix-db results --csv", export_, median(csvCpu));
    std::printf("%-34s %10.1f\n", "velorix-db report --pdf", median(pdfWall));
    std::printf("%-34s %10.1f\n", "  in process: read and compute", median(makeMs));
    std::printf("%-34s %10.1f\n", "  in process: write the HTML", median(writeMs));
    std::printf("HTML %lld bytes, CSV %lld bytes, PDF %lld bytes; %d runs each\n",
                QFileInfo(html).size(), QFileInfo(csv).size(), QFileInfo(pdf).size(), repetitions);
    std::printf("\nreport: %.0f ms (goal <= 1000 ms: %s)\n", report, report <= 1000 ? "met" : "NOT met");
    std::printf("ratio report / results --csv: wall %.3f (goal <= 1.50: %s); cpu %.3f\n", report / export_,
                report / export_ <= 1.5 ? "met" : "NOT met", median(reportCpu) / median(csvCpu));
    // The exit code is 0 whether or not the goals were met; only a failed tool run exits with 1.
    return 0;
}

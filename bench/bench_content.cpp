// velorix-content's check of a folder of 1,000 Flash movies against reading
// the same files with the native reader alone: the tool's own overhead, and
// how it scales with threads.

#include "RatioReporter.h"

#include <ContentCheck.h>
#include <SwfReader.h>
#include <SwfWriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace velorix;

namespace {

constexpr int kMovies = 1000;

// An installation with kMovies plain movies of a few kilobytes each, half
// of them zlib-compressed, in a media type without companions.
const QTemporaryDir &installation()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir().mkpath(dir.filePath(QStringLiteral("data/animation")));
        for (int i = 0; i < kMovies; ++i) {
            SwfWriter writer(10);
            writer.setFrameSize(800, 600);
            for (int frame = 0; frame < 20; ++frame) {
                writer.addTag(2, QByteArray(200, char('a' + frame % 26)));
                writer.showFrame();
            }
            QFile file(dir.filePath(QStringLiteral("data/animation/m%1.dfg").arg(i, 4, 10, QLatin1Char('0'))));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write(writer.toByteArray(i % 2 ? SwfCompression::Zlib : SwfCompression::None));
        }
        return true;
    }();
    if (!made)
        std::fprintf(stderr, "could not write the movies\n");
    return dir;
}

void BM_NativeReaderAlone(benchmark::State &state)
{
    const QDir folder(installation().filePath(QStringLiteral("data/animation")));
    const SwfReader reader;
    for (auto _ : state) {
        // Reading a folder's movies starts with listing it, the plainest way.
        int valid = 0;
        for (const QString &file : folder.entryList(QDir::Files, QDir::Unsorted)) {
            QFile in(folder.filePath(file));
            in.open(QIODevice::ReadOnly);
            valid += reader.inspect(in.readAll()).isValid() ? 1 : 0;
        }
        benchmark::DoNotOptimize(valid);
    }
}

void BM_ContentCheck(benchmark::State &state, int threads)
{
    const QString root = installation().path();
    ContentCheckOptions options;
    options.threads = threads;
    for (auto _ : state) {
        const std::vector<FileReport> reports = checkInstallation(root, options);
        benchmark::DoNotOptimize(reports.data());
    }
}

BENCHMARK(BM_NativeReaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ContentCheck, threads1, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ContentCheck, threads2, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ContentCheck, threads4, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("%d movies; %u cores\n", kMovies, std::thread::hardware_concurrency());
    // The single-threaded check against the reader alone is the tool's own
    // overhead; the start-up check of the database and start.swf (both
    // missing here) is part of it.
    velorix::bench::RatioReporter reporter({
        {"BM_ContentCheck/threads1", "BM_NativeReaderAlone", 1.1, true},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

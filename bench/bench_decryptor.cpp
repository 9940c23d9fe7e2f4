// The content decoder's de-scramble pass against memcpy of the same buffer.
// Goal: at least half memcpy's throughput, i.e. at most twice its time.

#include "RatioReporter.h"

#include <uDecryptor.h>

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using velorix::TDecryptor;

namespace {

// A picture-sized buffer that stays in the caches, and a movie-sized one that does not.
constexpr qsizetype kSmall = 256 * 1024;
constexpr qsizetype kLarge = 16 * 1024 * 1024;

// Each byte is derived from its index alone (i = 1 gives 138), so every call with the same size
// yields the same bytes, and both sides of a pair start from like data.
QByteArray content(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

// Deciphers the same buffer in place on every iteration, so from the second iteration on it works
// on the previous iteration's output rather than on fresh content.
void decipher(benchmark::State &state, qsizetype size, const QByteArray &key)
{
    QByteArray buffer = content(size);
    for (auto _ : state) {
        TDecryptor::Decipher(buffer.data(), buffer.size(), key);
        // DoNotOptimize and ClobberMemory make the written bytes count as used, so the compiler
        // cannot drop the work as dead.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // This makes Google Benchmark report a bytes_per_second counter, which ThroughputReporter
    // reads; for example, 1000 iterations of 256 KiB count 262,144,000 bytes.
    state.SetBytesProcessed(state.iterations() * size);
}

void copy(benchmark::State &state, qsizetype size)
{
    const QByteArray source = content(size);
    // The target is allocated once, outside the loop, so only the copy itself is timed.
    QByteArray target(size, '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), size_t(size));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_Decipher_256K(benchmark::State &state) { decipher(state, kSmall, QByteArray()); }
void BM_Memcpy_256K(benchmark::State &state) { copy(state, kSmall); }
void BM_Decipher_16M(benchmark::State &state) { decipher(state, kLarge, QByteArray()); }
void BM_Memcpy_16M(benchmark::State &state) { copy(state, kLarge); }
// A key whose length is no divisor of the word size: the pattern must not lose its phase.
void BM_Decipher_256K_Key7(benchmark::State &state) { decipher(state, kSmall, QByteArray("k3y-A5z")); }

// All five use microseconds, which keeps each ratio pair in one time unit, as
// RatioReporter::timesOf requires.
BENCHMARK(BM_Decipher_256K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_256K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decipher_256K_Key7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decipher_16M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_16M)->Unit(benchmark::kMicrosecond);

// Adds the throughput view of each pair: decoder bytes per second over
// memcpy's, as Google Benchmark counts them (on CPU time).
class ThroughputReporter : public velorix::bench::RatioReporter
{
public:
    using RatioReporter::RatioReporter;

    // Collects bytes_per_second with the same preference as the base class: a median aggregate
    // wins, and a single run counts only while no median is known. It then hands the runs on, so
    // the time ratios are still collected.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end())
                continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[name] = rate->second.value;
            else if (run.run_type == Run::RT_Iteration && !m_median.count(name))
                m_single[name] = rate->second.value;
        }
        RatioReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        for (const auto &[subject, baseline] : kPairs) {
            const double s = rateOf(subject);
            const double b = rateOf(baseline);
            // A pair is skipped when either rate is missing, for example when a benchmark filter
            // left one side out.
            if (s <= 0 || b <= 0)
                continue;
            // With 10 GB/s deciphered and 20 GB/s copied, the ratio is 0.500 and the goal is met.
            std::printf("throughput %s / %s (cpu): %.2f GB/s / %.2f GB/s = %.3f x memcpy (%s); goal >= 0.50\n",
                        subject, baseline, s / 1e9, b / 1e9, s / b, s / b >= 0.5 ? "met" : "NOT met");
        }
    }

    // These names must match the registered function names, or rateOf finds nothing and the pair
    // is skipped.
    static constexpr std::pair<const char *, const char *> kPairs[] = {
        {"BM_Decipher_256K", "BM_Memcpy_256K"},
        {"BM_Decipher_256K_Key7", "BM_Memcpy_256K"},
        {"BM_Decipher_16M", "BM_Memcpy_16M"},
    };

private:
    double rateOf(const std::string &name) const
    {
        const auto median = m_median.find(name);
        if (median != m_median.end())
            return median->second;
        const auto single = m_single.find(name);
        return single != m_single.end() ? single->second : 0.0;
    }

    std::map<std::string, double> m_median;
    std::map<std::string, double> m_single;
};

} // namespace

// Unlike runWithRatios, no default repetitions are added here, so unless flags ask for them each
// benchmark has one run, and its single figures are compared. The time goal of at most 2.0 mirrors
// the throughput goal of at least 0.5.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ThroughputReporter reporter({
        {"BM_Decipher_256K", "BM_Memcpy_256K", 2.0, true},
        {"BM_Decipher_256K_Key7", "BM_Memcpy_256K", 2.0, true},
        {"BM_Decipher_16M", "BM_Memcpy_16M", 2.0, true},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

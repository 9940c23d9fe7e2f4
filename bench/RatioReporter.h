#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velorix::bench {

/// Console reporter that also prints, after all runs, the time ratios of each
/// named pair of benchmarks. The goal is judged on wall-clock time, what a
/// user waits for, fsync included; the CPU-time ratio is printed beside it.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair { std::string subject; std::string baseline; double goal; bool atMost; };

    explicit RatioReporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With repetitions the median stands for the benchmark; otherwise its one run does.
        for (const Run &run : runs) {
            const std::string name = run.run_name.function_name;
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[name] = times;
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_single[name] = times;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const Pair &p : m_pairs) {
            const Times subject = timesOf(p.subject);
            const Times baseline = timesOf(p.baseline);
            if (subject.wall <= 0 || baseline.wall <= 0 || baseline.cpu <= 0)
                continue;
            const double wall = subject.wall / baseline.wall;
            const double cpu = subject.cpu / baseline.cpu;
            const bool met = p.atMost ? wall <= p.goal : wall >= p.goal;
            std::printf("ratio %s / %s: wall %.3f (goal %s %.2f: %s); cpu %.3f\n", p.subject.c_str(),
                        p.baseline.c_str(), wall, p.atMost ? "<=" : ">=", p.goal, met ? "met" : "NOT met", cpu);
        }
    }

private:
    struct Times { double wall = 0; double cpu = 0; };

    // Every benchmark of a pair must use the same time unit.
    Times timesOf(const std::string &name) const
    {
        const auto median = m_median.find(name);
        if (median != m_median.end())
            return median->second;
        const auto single = m_single.find(name);
        return single != m_single.end() ? single->second : Times();
    }

    std::vector<Pair> m_pairs;
    std::map<std::string, Times> m_median;
    std::map<std::string, Times> m_single;
};

/// Runs the registered benchmarks with a RatioReporter for `pairs`.
///
/// Unless the command line says otherwise, each benchmark runs in fifteen
/// repetitions interleaved at random with the others', so that a machine that
/// slows down for a while slows both sides of a ratio alike, and the medians
/// are compared.
inline int runWithRatios(int argc, char **argv, std::vector<RatioReporter::Pair> pairs)
{
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    std::vector<char *> args{argv[0], repetitions, interleaving, minTime};
    args.insert(args.end(), argv + 1, argv + argc); // later flags win
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace velorix::bench

#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velorix::bench {

/// Console reporter that also prints, after all runs, the time ratio of each
/// named pair of benchmarks against its goal.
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
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_single[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const Pair &p : m_pairs) {
            const double subject = timeOf(p.subject);
            const double baseline = timeOf(p.baseline);
            if (subject <= 0 || baseline <= 0)
                continue;
            const double ratio = subject / baseline;
            const bool met = p.atMost ? ratio <= p.goal : ratio >= p.goal;
            std::printf("ratio %-40s / %-32s = %6.3f  (goal %s %.2f: %s)\n", p.subject.c_str(),
                        p.baseline.c_str(), ratio, p.atMost ? "<=" : ">=", p.goal, met ? "met" : "NOT met");
        }
    }

private:
    // Every benchmark of a pair must use the same time unit.
    double timeOf(const std::string &name) const
    {
        const auto median = m_median.find(name);
        if (median != m_median.end())
            return median->second;
        const auto single = m_single.find(name);
        return single != m_single.end() ? single->second : 0.0;
    }

    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_median;
    std::map<std::string, double> m_single;
};

/// Runs the registered benchmarks with a RatioReporter for `pairs`.
inline int runWithRatios(int argc, char **argv, std::vector<RatioReporter::Pair> pairs)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace velorix::bench

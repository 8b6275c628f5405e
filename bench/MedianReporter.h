// What the benchmarks that print engine-to-reference ratios share: a console reporter that
// prints only the median of each benchmark and keeps it by name, the registration of a run of
// nine repetitions, and the library's start with the repetitions interleaved.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> medians;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_Medians[r.run_name.function_name] = r.GetAdjustedCPUTime();
                medians.push_back(r);
            }
        }
        ConsoleReporter::ReportRuns(medians);
    }

protected:
    std::map<std::string, double> m_Medians;
};

// Registers a benchmark (a function and any arguments it takes after the state) that runs nine
// times after a warm-up of 0.2 s and reports only the aggregates. Other settings chain on.
template <class... FnAndArgs>
benchmark::internal::Benchmark* RegisterNineRuns(const char* name, FnAndArgs&&... fnAndArgs)
{
    return benchmark::RegisterBenchmark(name, std::forward<FnAndArgs>(fnAndArgs)...)
            ->MinWarmUpTime(0.2)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true);
}

// Initialises the library with the repetitions of the runs interleaved, so a change of machine
// load hits each pair alike. False when an argument is not recognised.
inline bool InitializeInterleaved(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int n = (int)args.size();
    benchmark::Initialize(&n, args.data());
    return !benchmark::ReportUnrecognizedArguments(n, args.data());
}

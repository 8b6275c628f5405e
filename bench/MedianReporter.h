// A console reporter that prints only the median of each benchmark and keeps it by name, so a
// benchmark can print its engine-to-reference ratios after the run.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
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

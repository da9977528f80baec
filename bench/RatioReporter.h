#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace tw::bench {

// Keeps each run's processor time per iteration (steadier than wall time on a busy machine) while
// printing as usual, so that a program can print ratios of its runs at the end. With repetitions, a
// run's figure is the median of its repetitions: the load of a shared machine comes and goes, and
// interleaved repetitions let both sides of a ratio meet the same load.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                auto& times = samples[run.benchmark_name()];
                times.push_back(run.cpu_accumulated_time / double(run.iterations));
                std::vector<double> sorted = times;
                std::sort(sorted.begin(), sorted.end());
                const size_t n = sorted.size();
                perIteration[run.benchmark_name()] =
                    n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
    std::map<std::string, std::vector<double>> samples;
};

} // namespace tw::bench

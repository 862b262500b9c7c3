#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench_support {

// The console reporter, keeping each case's time per iteration by name, so that a benchmark
// program can print its cases' ratios against their baselines measured in the same run.
class TimesReporter : public benchmark::ConsoleReporter {
  public:
    enum class Clock { Real, Cpu };
    // Colours only on a terminal: in a pipe the escape that closes the table's last row would
    // otherwise start the program's first ratio line, and a script would not find the line.
    explicit TimesReporter(Clock clock = Clock::Real)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            times_[r.benchmark_name()] =
                clock_ == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, double>& times() const { return times_; }

    // The time of the first case (in name order) whose name starts with `prefix`; 0 when none does.
    double time_of(std::string_view prefix) const {
        for (const auto& [name, t] : times_)
            if (name.starts_with(prefix))
                return t;
        return 0.0;
    }

    // `case_name`'s time over `baseline`'s, both named in full; 0 when either is missing.
    double ratio(const std::string& case_name, const std::string& baseline) const {
        auto a = times_.find(case_name), b = times_.find(baseline);
        return a == times_.end() || b == times_.end() || b->second <= 0 ? 0.0 : a->second / b->second;
    }

  private:
    Clock clock_;
    std::map<std::string, double> times_;
};

// Runs the program's cases, after the usual benchmark flags are read from the command line.
inline void run_cases(TimesReporter& reporter, int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace bench_support

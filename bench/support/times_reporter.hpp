#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench_support {

// Keeps each case's time per iteration by name, so that a benchmark program can print its cases'
// ratios against their baselines measured in the same run, and hands every report on to the
// reporter the usual flags ask for (--benchmark_format, --benchmark_color, --benchmark_repetitions,
// ...).
class TimesReporter : public benchmark::BenchmarkReporter {
  public:
    enum class Clock { Real, Cpu };
    explicit TimesReporter(Clock clock = Clock::Real) : clock_(clock) {}

    bool ReportContext(const Context& context) override { return display().ReportContext(context); }

    // With --benchmark_repetitions a case's time is the median of its repetitions, reported after
    // them, so that one slow repetition on a busy machine does not set a ratio.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const double t = clock_ == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            if (r.run_type != Run::RT_Aggregate)
                times_[r.benchmark_name()] = t;
            else if (r.aggregate_name == "median")
                times_[r.run_name.str()] = t;
        }
        display().ReportRuns(runs);
    }

    void Finalize() override { display().Finalize(); }

    // Where the program's own lines (its ratios) go: after the table on the console format; on
    // stderr when stdout carries JSON or CSV, which a line of text would break.
    std::FILE* lines() const { return console_ ? stdout : stderr; }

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
    friend void run_cases(TimesReporter& reporter, int* argc, char** argv);

    // The library's own choice from the flags, made once they are read. It keeps colours to a
    // terminal, so in a pipe no escape runs into the program's first line.
    benchmark::BenchmarkReporter& display() {
        if (!display_) {
            display_.reset(benchmark::CreateDefaultDisplayReporter());
            console_ = dynamic_cast<benchmark::ConsoleReporter*>(display_.get()) != nullptr;
        }
        return *display_;
    }

    Clock clock_;
    std::map<std::string, double> times_;
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    bool console_ = true;
};

// Runs the program's cases, after the usual benchmark flags are read from the command line.
inline void run_cases(TimesReporter& reporter, int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    reporter.display();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace bench_support

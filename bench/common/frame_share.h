// What the editor benchmarks share: a console reporter that keeps each run's time, and the report
// of those times as shares of the 40 ms frame period of a 25 fps stream.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zbench {

constexpr double kFramePeriodMicroseconds = 40000.0;

// Percent of the frame period that a time in microseconds takes.
inline double FrameShare(double microseconds) { return 100.0 * microseconds / kFramePeriodMicroseconds; }

// Passes everything to the console and keeps each run's time (the median with repetitions), by
// "function/label". Times are in microseconds when every benchmark sets that unit.
class FrameShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0 && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median) times_[run.run_name.function_name + "/" + run.report_label] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& times() const { return times_; }

    // The plain table: a heading line, then each run's time and share.
    void printShares(const char* heading) const {
        std::printf("\n%s\n", heading);
        std::printf("%-22s %12s %10s\n", "operation/document", "time (us)", "share");
        for (const auto& [name, microseconds] : times_) {
            std::printf("%-22s %12.1f %9.3f%%\n", name.c_str(), microseconds, FrameShare(microseconds));
        }
    }

private:
    std::map<std::string, double> times_;
};

// Runs the benchmarks the command line selects through a FrameShareReporter, then hands it to
// report for the table. Returns main's exit code.
template <typename Report>
int RunWithFrameShares(int argc, char** argv, Report report) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FrameShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace zbench

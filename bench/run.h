// The end of every benchmark program's main: Google Benchmark's own arguments read, the benchmarks run through the
// program's reporter (which adds its side-by-side ratios), and the exit code.
#pragma once

#include <benchmark/benchmark.h>

// Whether a run's figures stand for its benchmark in a summary: a single run, or with repetitions their median
// (the other aggregates, and a run that failed, stand for nothing).
inline bool standsForItsBenchmark(const benchmark::BenchmarkReporter::Run& run) {
    const bool median =
        run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && run.aggregate_name == "median";
    return (run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration || median) && !run.error_occurred;
}

inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The end of every benchmark program's main: Google Benchmark's own arguments read, the benchmarks run through the
// program's reporter (which adds its side-by-side ratios), and the exit code.
#pragma once

#include <benchmark/benchmark.h>

inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

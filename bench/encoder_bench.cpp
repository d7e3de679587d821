// encoder_bench: encodeBlock and the plain scan on the same inputs, in bytes per second, with their ratio, and
// encodeSmallestBlock beside them.
#include "encoder/encoder.h"
#include "inputs.h"
#include "plain_scan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bytes per input: about a large graphic.
constexpr std::size_t inputSize = 32768;

struct Input {
    std::string name;
    samples::Bytes bytes;
};

std::vector<Input> makeInputs() {
    return {
        {"tiles_4bpp", samples::tileLike(inputSize, 1)},
        {"font_2bpp", samples::fontLike(inputSize, 2)},
        {"tilemap", samples::tilemap(inputSize, 3)},
        {"random", samples::randomBytes(inputSize, 4)},
        {"random_4_values", samples::randomBytes(inputSize, 5, 4)},
        {"long_run", samples::longRun(inputSize)},
    };
}

template <auto encode> void run(benchmark::State& state, const samples::Bytes& input) {
    for (auto _ : state) {
        auto block = encode(input);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// The console report, then a table of both speeds per input and how many times faster encodeBlock is.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& report : reports) {
            // With repetitions, the median stands for the input; it comes after the single runs.
            const bool median = report.run_type == Run::RT_Aggregate && report.aggregate_name == "median";
            if ((report.run_type != Run::RT_Iteration && !median) || report.error_occurred) {
                continue;
            }
            const std::string name = report.run_name.function_name;
            const std::size_t slash = name.find('/');
            const auto found = report.counters.find("bytes_per_second");
            if (slash != std::string::npos && found != report.counters.end()) {
                speeds[name.substr(slash + 1)][name.substr(0, slash)] = found->second.value;
            }
        }
    }

    void Finalize() override {
        std::printf("\n%-18s %17s %17s %8s %25s\n", "input", "plain scan MiB/s", "encodeBlock MiB/s", "ratio",
                    "encodeSmallestBlock MiB/s");
        for (const auto& [input, byEncoder] : speeds) {
            const auto plainSpeed = byEncoder.find("plain_scan");
            const auto fastSpeed = byEncoder.find("encodeBlock");
            const auto smallestSpeed = byEncoder.find("encodeSmallestBlock");
            if (plainSpeed == byEncoder.end() || fastSpeed == byEncoder.end() || smallestSpeed == byEncoder.end()) {
                continue;
            }
            std::printf("%-18s %17.2f %17.2f %7.1fx %25.2f\n", input.c_str(), plainSpeed->second / 1048576,
                        fastSpeed->second / 1048576, fastSpeed->second / plainSpeed->second,
                        smallestSpeed->second / 1048576);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> speeds;
};

} // namespace

int main(int argc, char** argv) {
    static const std::vector<Input> inputs = makeInputs();
    for (const Input& input : inputs) {
        // A speed is only worth comparing for the same blocks.
        if (encodeBlock(input.bytes) != plain::encodeBlock(input.bytes)) {
            std::fprintf(stderr, "encodeBlock and the plain scan disagree on %s\n", input.name.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(("plain_scan/" + input.name).c_str(), run<plain::encodeBlock>, input.bytes);
        benchmark::RegisterBenchmark(("encodeBlock/" + input.name).c_str(), run<encodeBlock>, input.bytes);
        benchmark::RegisterBenchmark(("encodeSmallestBlock/" + input.name).c_str(), run<encodeSmallestBlock>,
                                     input.bytes);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

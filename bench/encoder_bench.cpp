// encoder_bench: the plain scan, today's finder (bench/baseline) and the encoder's finder on the same inputs, in
// bytes per second, with their ratios: whole blocks, find() asked at every position as an optimal parser asks
// it, and the smallest blocks that the parser makes.
#include "bench/baseline/match.h"
#include "encoder/encoder.h"
#include "encoder/match.h"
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
        {"sparse_pixels", samples::sparsePixels(inputSize, 6)},
        {"period_62", samples::nearlyPeriodic(inputSize, 7, 62, 4)},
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

// One Encoder for all the runs, as the reinserter keeps one for all its graphics.
void runEncoder(benchmark::State& state, const samples::Bytes& input) {
    Encoder encoder;
    for (auto _ : state) {
        auto block = encoder.encode(input);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// The smallest blocks, with one Encoder for all the runs.
void runSmallest(benchmark::State& state, const samples::Bytes& input) {
    Encoder encoder;
    for (auto _ : state) {
        auto block = encoder.encodeSmallest(input);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// find() at p = 1, 2, ..., N - 1, the lengths summed so that no call can be left out.
void runEveryPosition(benchmark::State& state, const samples::Bytes& input) {
    encoder::MatchFinder finder;
    for (auto _ : state) {
        finder.start(input);
        std::uint32_t sum = 0;
        for (std::uint32_t p = 1; p < input.size(); ++p) {
            sum += finder.find(p).length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// The same for today's finder, which makes its tables for each input.
void runBaselineEveryPosition(benchmark::State& state, const samples::Bytes& input) {
    for (auto _ : state) {
        baseline::MatchFinder<std::uint32_t> finder(input);
        std::uint32_t sum = 0;
        for (std::uint32_t p = 1; p < input.size(); ++p) {
            sum += finder.find(p).length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// Both finders at every position against the plain scan: a speed is only worth comparing for the same choices.
bool sameAtEveryPosition(const samples::Bytes& input) {
    encoder::MatchFinder finder;
    finder.start(input);
    baseline::MatchFinder<std::uint32_t> today(input);
    for (std::uint32_t p = 1; p < input.size(); ++p) {
        const plain::Match expected = plain::scan(input, p);
        const encoder::Match mine = finder.find(p);
        const baseline::Match theirs = today.find(p);
        const std::size_t distance = expected.length > 0 ? expected.distance : 0;
        if (mine.length != expected.length || mine.distance != distance || theirs.length != expected.length ||
            theirs.distance != distance) {
            std::fprintf(stderr, "a finder and the plain scan disagree at %u\n", p);
            return false;
        }
    }
    return true;
}

// The columns of the summary, by benchmark name.
const char* const plainName = "plain_scan";
const char* const todayName = "today";
const char* const encoderName = "Encoder";
const char* const oneCallName = "encodeBlock";
const char* const todayEveryName = "today_every_position";
const char* const everyName = "every_position";
const char* const smallestName = "encodeSmallest";

// The console report, then a table per input: speeds in MiB/s and how many times today's speed the new is.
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
                speeds[name.substr(slash + 1)][name.substr(0, slash)] = found->second.value / 1048576;
            }
        }
    }

    void Finalize() override {
        std::printf("\nMiB/s; ratio = new / today. Blocks: greedy parse, search at item starts. Every position: "
                    "find(p) for p = 1 .. N-1. Smallest: Encoder::encodeSmallest.\n");
        std::printf("%-16s %8s %8s %8s %6s %11s %6s | %8s %8s %6s | %8s\n", "input", "plain", "today", "Encoder",
                    "ratio", "encodeBlock", "ratio", "today", "new", "ratio", "smallest");
        for (const auto& [input, byName] : speeds) {
            // A structured binding cannot be captured by older clang.
            const std::map<std::string, double>& by = byName;
            const auto speed = [&by](const char* name) {
                const auto found = by.find(name);
                return found != by.end() ? found->second : 0.0;
            };
            const double today = speed(todayName);
            const double todayEvery = speed(todayEveryName);
            std::printf("%-16s %8.2f %8.2f %8.2f %5.2fx %11.2f %5.2fx | %8.2f %8.2f %5.2fx | %8.2f\n", input.c_str(),
                        speed(plainName), today, speed(encoderName), speed(encoderName) / today, speed(oneCallName),
                        speed(oneCallName) / today, todayEvery, speed(everyName), speed(everyName) / todayEvery,
                        speed(smallestName));
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> speeds;
};

} // namespace

int main(int argc, char** argv) {
    static const std::vector<Input> inputs = makeInputs();
    for (const Input& input : inputs) {
        const samples::Bytes expected = plain::encodeBlock(input.bytes);
        if (encodeBlock(input.bytes) != expected || baseline::encodeBlock(input.bytes) != expected ||
            !sameAtEveryPosition(input.bytes)) {
            std::fprintf(stderr, "the finders and the plain scan disagree on %s\n", input.name.c_str());
            return 1;
        }
        const auto add = [&input](const char* name, auto function) {
            benchmark::RegisterBenchmark((std::string(name) + "/" + input.name).c_str(), function, input.bytes);
        };
        add(plainName, run<plain::encodeBlock>);
        add(todayName, run<baseline::encodeBlock>);
        add(encoderName, runEncoder);
        add(oneCallName, run<encodeBlock>);
        add(todayEveryName, runBaselineEveryPosition);
        add(everyName, runEveryPosition);
        add(smallestName, runSmallest);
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

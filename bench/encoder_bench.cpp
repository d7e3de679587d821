// encoder_bench: the plain scan, the baseline finder (bench/baseline) and the encoder's finders on the same inputs, in
// bytes per second and, where the system counts them, instructions per byte, with their ratios: whole blocks, find()
// asked at every position, the longest-length query that the optimal parser asks at every position instead, and
// the smallest blocks that the parser makes.
#include "bench/baseline/match.h"
#include "bench/instructions.h"
#include "bench/run.h"
#include "encoder/encoder.h"
#include "encoder/match.h"
#include "encoder/tables.h"
#include "inputs.h"
#include "plain_scan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The counter of instructions per byte.
const char* const instructionsName = "instructions/B";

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

// The loop of `once` over the state, with bytes per second and, where counted, instructions per byte.
template <class Once> void measure(benchmark::State& state, const samples::Bytes& input, Once once) {
    InstructionCounter counter;
    counter.begin();
    for (auto _ : state) {
        once();
    }
    const std::optional<std::uint64_t> instructions = counter.end();
    const auto bytes = state.iterations() * static_cast<std::int64_t>(input.size());
    state.SetBytesProcessed(bytes);
    if (instructions && bytes > 0) {
        state.counters[instructionsName] = static_cast<double>(*instructions) / static_cast<double>(bytes);
    }
}

template <auto encode> void run(benchmark::State& state, const samples::Bytes& input) {
    measure(state, input, [&input] {
        auto block = encode(input);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    });
}

// One Encoder for all the runs, as the reinserter keeps one for all its graphics: its greedy blocks
// (&Encoder::encode) or its smallest (&Encoder::encodeSmallest).
template <auto method> void runEncoder(benchmark::State& state, const samples::Bytes& input) {
    Encoder encoder;
    measure(state, input, [&] {
        auto block = (encoder.*method)(input);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    });
}

// FarthestFinder::find at p = 1, 2, ..., N - 1, the lengths summed so that no call can be left out.
void runEveryPosition(benchmark::State& state, const samples::Bytes& input) {
    encoder::SearchTables tables;
    measure(state, input, [&] {
        encoder::FarthestFinder finder(tables, input);
        std::uint32_t sum = 0;
        for (std::uint32_t p = 1; p < input.size(); ++p) {
            sum += finder.find(p).length;
        }
        benchmark::DoNotOptimize(sum);
    });
}

// LongestFinder at p = 1, 2, ..., N - 1: what the smallest parse asks.
void runLongestEveryPosition(benchmark::State& state, const samples::Bytes& input) {
    encoder::SearchTables tables;
    measure(state, input, [&] {
        encoder::LongestFinder finder(tables, input);
        encoder::Match match;
        std::uint32_t sum = 0;
        for (std::uint32_t p = 1; p < input.size(); ++p) {
            match = finder.longest(p, match);
            sum += match.length;
        }
        benchmark::DoNotOptimize(sum);
    });
}

// The same for the baseline finder, which makes its tables for each input.
void runBaselineEveryPosition(benchmark::State& state, const samples::Bytes& input) {
    measure(state, input, [&input] {
        baseline::MatchFinder<std::uint32_t> finder(input);
        std::uint32_t sum = 0;
        for (std::uint32_t p = 1; p < input.size(); ++p) {
            sum += finder.find(p).length;
        }
        benchmark::DoNotOptimize(sum);
    });
}

// Both finders at every position against the plain scan: a speed is only worth comparing for the same choices.
bool sameAtEveryPosition(const samples::Bytes& input) {
    encoder::SearchTables tables;
    encoder::FarthestFinder finder(tables, input);
    baseline::MatchFinder<std::uint32_t> baselineFinder(input);
    for (std::uint32_t p = 1; p < input.size(); ++p) {
        const plain::Match expected = plain::scan(input, p);
        const encoder::Match ours = finder.find(p);
        const baseline::Match old = baselineFinder.find(p);
        const std::size_t distance = expected.length > 0 ? expected.distance : 0;
        if (ours.length != expected.length || ours.distance != distance || old.length != expected.length ||
            old.distance != distance) {
            std::fprintf(stderr, "a finder and the plain scan disagree at %u\n", p);
            return false;
        }
    }
    return true;
}

// The columns of the summary, by benchmark name.
const char* const plainName = "plain_scan";
const char* const baselineName = "baseline_finder";
const char* const encoderName = "Encoder";
const char* const oneCallName = "encodeBlock";
const char* const baselineEveryName = "baseline_every_position";
const char* const everyName = "every_position";
const char* const longestName = "longest_every_position";
const char* const smallestName = "encodeSmallest";

// The console report, then a row per input: speeds in MiB/s and how many times the baseline finder's speed the
// encoder's is; then, where the instructions were counted, instructions per byte and how many times fewer the
// encoder's finder runs.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& report : reports) {
            // With repetitions, the median stands for the input; it comes after the single runs.
            if (!standsForItsBenchmark(report)) {
                continue;
            }
            const std::string name = report.run_name.function_name;
            const std::size_t slash = name.find('/');
            if (slash == std::string::npos) {
                continue;
            }
            const std::string input = name.substr(slash + 1);
            const std::string finder = name.substr(0, slash);
            if (const auto found = report.counters.find("bytes_per_second"); found != report.counters.end()) {
                speeds[input][finder] = found->second.value / 1048576;
            }
            if (const auto found = report.counters.find(instructionsName); found != report.counters.end()) {
                instructions[input][finder] = found->second.value;
            }
        }
    }

    void Finalize() override {
        std::printf("\nMiB/s; ratio = encoder / baseline finder. Blocks: greedy parse, search at item starts. Every "
                    "position: FarthestFinder::find for p = 1 .. N-1, and LongestFinder::longest, the smallest "
                    "parse's question. Smallest: Encoder::encodeSmallest.\n");
        table(speeds, false, "%8.2f");
        if (!instructions.empty()) {
            std::printf("\nInstructions per byte; ratio = baseline finder / encoder, how many times fewer the encoder "
                        "runs.\n");
            table(instructions, true, "%8.1f");
        }
    }

private:
    using Figures = std::map<std::string, std::map<std::string, double>>;

    // Speeds, or instruction counts when `fewer` (their ratio turned round, so that above 1 is better).
    static void table(const Figures& figures, bool fewer, const char* format) {
        std::printf("%-16s %8s %8s %8s %6s %11s %6s | %8s %8s %6s %8s | %8s\n", "input", "plain", "baseline", "Encoder",
                    "ratio", "encodeBlock", "ratio", "baseline", "encoder", "ratio", "longest", "smallest");
        for (const auto& [input, byName] : figures) {
            // A structured binding cannot be captured by older clang.
            const std::map<std::string, double>& by = byName;
            const auto figure = [&by](const char* name) {
                const auto found = by.find(name);
                return found != by.end() ? found->second : 0.0;
            };
            const auto ratio = [fewer](double old, double now) { return fewer ? old / now : now / old; };
            const auto cell = [format](double value, int width) {
                char text[32];
                std::snprintf(text, sizeof text, format, value);
                std::printf(" %*s", width, text);
            };
            const double old = figure(baselineName);
            const double oldEvery = figure(baselineEveryName);
            std::printf("%-16s", input.c_str());
            cell(figure(plainName), 8);
            cell(old, 8);
            cell(figure(encoderName), 8);
            std::printf(" %5.2fx", ratio(old, figure(encoderName)));
            cell(figure(oneCallName), 11);
            std::printf(" %5.2fx |", ratio(old, figure(oneCallName)));
            cell(oldEvery, 8);
            cell(figure(everyName), 8);
            std::printf(" %5.2fx", ratio(oldEvery, figure(everyName)));
            cell(figure(longestName), 8);
            std::printf(" |");
            cell(figure(smallestName), 8);
            std::printf("\n");
        }
    }

    Figures speeds;
    Figures instructions;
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
        add(baselineName, run<baseline::encodeBlock>);
        add(encoderName, runEncoder<&Encoder::encode>);
        add(oneCallName, run<encodeBlock>);
        add(baselineEveryName, runBaselineEveryPosition);
        add(everyName, runEveryPosition);
        add(longestName, runLongestEveryPosition);
        add(smallestName, runEncoder<&Encoder::encodeSmallest>);
    }
    SummaryReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}

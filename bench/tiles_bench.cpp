// tiles_bench: the sheet of a graphic packed (tiles to rows of packed indices) and taken back (a sheet of indices
// to tiles) in the plain arrangement and in others, side by side in one run, with each one's time against the
// plain one's in a summary. The arrangement only moves where a tile's rows go, so the ratios should stay near 1.
#include "bench/run.h"
#include "inputs.h"
#include "tiles/tiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using samples::Bytes;

// The arrangements measured, by the index the benchmarks take; the first is the plain sheet.
const std::vector<std::pair<const char*, tiles::Arrangement>> arrangements = {
    {"16 1x1", {}}, {"16 2x2", {16, 2, 2}}, {"16 1x2", {16, 1, 2}}, {"32 1x1", {32, 1, 1}}};

// 64 KiB of tile-like bytes: a large graphic, as many tiles as a whole video memory holds at 4 bits.
const Bytes& graphic() {
    static const Bytes made = samples::tileLike(0x10000, 27);
    return made;
}

struct Work {
    int bits;
    tiles::Arrangement arrangement;
    std::size_t tiles;
    std::size_t pitch;
    std::size_t height;
};

Work workOf(const benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const tiles::Arrangement arrangement = arrangements[static_cast<std::size_t>(state.range(1))].second;
    const std::size_t tiles = tiles::wholeTiles(graphic().size(), bits);
    return {bits, arrangement, tiles, tiles::sheetWidthOf(arrangement) * static_cast<std::size_t>(bits) / 8,
            static_cast<std::size_t>(tiles::sheetHeight(tiles, arrangement))};
}

void packed(benchmark::State& state) {
    const Work work = workOf(state);
    Bytes rows(work.pitch * work.height);
    for (auto _ : state) {
        tiles::packedSheetOf(graphic(), work.bits, rows, work.arrangement);
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(graphic().size()));
}

void back(benchmark::State& state) {
    const Work work = workOf(state);
    // The sheet of indices that -bin rebuilds from a picture, every index valid at the depth.
    Bytes sheet(tiles::sheetWidthOf(work.arrangement) * work.height);
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        sheet[i] = static_cast<std::uint8_t>((i * 2654435761u >> 11) & ((1u << work.bits) - 1));
    }
    Bytes out(work.tiles * tiles::tileBytes(work.bits));
    for (auto _ : state) {
        tiles::tilesOf(sheet, work.bits, out, work.arrangement);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
}

// After the usual lines: for each way and depth, each arrangement's time and its ratio to the plain sheet's.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (!standsForItsBenchmark(run)) {
                continue;
            }
            times_[run.run_name.function_name + " " + run.run_name.args] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n64 KiB of tiles; times in microseconds, and the ratio to the plain sheet (16 1x1):\n");
        std::printf("%-7s %-4s", "way", "bpp");
        for (const auto& [name, arrangement] : arrangements) {
            std::printf(" %16s", name);
        }
        std::printf("\n");
        for (const char* way : {"packed", "back"}) {
            for (const int bits : {2, 4, 8}) {
                std::printf("%-7s %-4d", way, bits);
                const double plain = times_[key(way, bits, 0)];
                for (std::size_t i = 0; i < arrangements.size(); ++i) {
                    const double time = times_[key(way, bits, i)];
                    std::printf(" %9.2f %5.2fx", time, time / plain);
                }
                std::printf("\n");
            }
        }
    }

private:
    static std::string key(const char* way, int bits, std::size_t arrangement) {
        return std::string(way) + " " + std::to_string(bits) + "/" + std::to_string(arrangement);
    }

    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    for (const auto& [name, function] :
         std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{{"packed", packed}, {"back", back}}) {
        benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark(name, function);
        for (const int bits : {2, 4, 8}) {
            for (std::size_t i = 0; i < arrangements.size(); ++i) {
                bench->Args({bits, static_cast<std::int64_t>(i)});
            }
        }
        bench->Unit(benchmark::kMicrosecond);
    }
    SummaryReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}

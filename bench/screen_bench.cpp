// screen_bench: the search of 184 graphics (512 bytes to 8 KiB of 4 bits a pixel tiles, a quarter of their tiles
// blank, some repeated) in 64 KiB of video memory holding some of them whole, some in part and a map, as a state
// of BG mode 1 has it; and the drawing of that state's three layers.
#include "inputs.h"
#include "screen/screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr int graphicCount = 184;

struct Scene {
    std::vector<samples::Bytes> graphics;
    savestate::Video video;
};

Scene makeScene() {
    Scene scene;
    std::mt19937 rng(30);
    for (int g = 0; g < graphicCount; ++g) {
        const std::size_t size = 512 * (1 + samples::draw(rng, 16)); // 512 B to 8 KiB
        scene.graphics.push_back(samples::tileLike(size, static_cast<std::uint32_t>(g + 1)));
    }
    savestate::Video& video = scene.video;
    video.mode = 1;
    video.backgrounds[0] = {0xF800, 0x0000, false, false, false, 0, 0};
    video.backgrounds[1] = {0xF000, 0x4000, false, false, false, 0, 0};
    video.backgrounds[2] = {0xE800, 0xC000, false, false, false, 0, 0};
    video.memory = samples::randomBytes(savestate::videoMemoryBytes, 31, 4);
    // Graphics laid one after the other from 0000, every third whole and every third's first half, up to the maps.
    std::size_t at = 0;
    for (int g = 0; g < graphicCount; g += 3) {
        const samples::Bytes& graphic = scene.graphics[static_cast<std::size_t>(g)];
        const std::size_t length = g % 2 == 0 ? graphic.size() : graphic.size() / 2;
        if (at + length > 0xE000) {
            break;
        }
        std::copy_n(graphic.begin(), length, video.memory.begin() + static_cast<std::ptrdiff_t>(at));
        at += length;
    }
    const samples::Bytes map = samples::tilemap(0x2000, 32);
    std::copy(map.begin(), map.end(), video.memory.begin() + 0xE000);
    return scene;
}

const Scene& scene() {
    static const Scene made = makeScene();
    return made;
}

void BM_FindGraphics(benchmark::State& state) {
    const Scene& s = scene();
    const std::vector<std::span<const std::uint8_t>> graphics(s.graphics.begin(), s.graphics.end());
    std::size_t bytes = 0;
    for (const auto& graphic : s.graphics) {
        bytes += graphic.size();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen::findGraphics(s.video, graphics));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FindGraphics)->Unit(benchmark::kMillisecond);

void BM_Layers(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen::layersOf(scene().video));
    }
}
BENCHMARK(BM_Layers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

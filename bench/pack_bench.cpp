// pack_bench: the packing of the sample image's 184 graphics as compressor packs them, on the threads that
// packingThreads() gives and on one thread alone: the classic layout (greedy blocks made ahead on helper threads)
// and the compact one (smallest blocks on a few threads at once). Run under `taskset -c N` to see the threads
// follow the processors that the process may use: on one allowed processor both take the same time.
//
//   pack_bench [google benchmark options]     the sample is made by makesample in a temporary folder
#include "encoder/pool.h"
#include "reinserter/reinserter.h"
#include "rom/image.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "store/store.h"
#include "support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing_support::Bytes;

// The sample image's graphics, each decoded from its block as descompressor takes it out.
std::vector<Bytes> sampleGraphics() {
    const testing_support::TempDir dir;
    const std::string image = (dir / "sample.sfc").string();
    if (std::system(("'" MAKESAMPLE_PROGRAM "' '" + image + "'").c_str()) != 0) {
        return {};
    }
    // Without a copier header: the file is the cartridge data.
    const Bytes file = testing_support::readFile(image);
    const std::span<const std::uint8_t> cartridge(file);
    std::vector<Bytes> graphics;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const std::uint8_t* entry = cartridge.data() + store::entryOffset(graphic);
        const std::uint32_t block = rom::hiRomToOffset(store::blockAddressAt(entry));
        graphics.push_back(store::decodeBytes(cartridge.subspan(block), store::unpackedSizeAt(entry)).output);
    }
    return graphics;
}

const std::vector<Bytes>& graphics() {
    static const std::vector<Bytes> sample = sampleGraphics();
    return sample;
}

// False, with the benchmark skipped, when there is no sample to pack.
bool sampleMade(benchmark::State& state) {
    if (graphics().size() != static_cast<std::size_t>(store::graphicCount)) {
        state.SkipWithError("makesample did not make the sample image");
        return false;
    }
    return true;
}

void label(benchmark::State& state, unsigned threads, std::int64_t bytes) {
    state.SetLabel(std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
    state.SetBytesProcessed(state.iterations() * bytes);
}

std::int64_t totalBytes() {
    std::int64_t total = 0;
    for (const Bytes& graphic : graphics()) {
        total += static_cast<std::int64_t>(graphic.size());
    }
    return total;
}

// The sample's graphics as compressor packs them: each with its twin, and those whose blocks must be made.
struct Packing {
    std::vector<store::Graphic> views{graphics().begin(), graphics().end()};
    store::Twins twins = store::twinsOf(views);
    std::vector<store::Graphic> made = store::withoutTwins(views, twins);
};

// The classic layout as compressor makes it: the graphics handed to helpers as they are read, the packing taking
// their blocks; with one thread there are no helpers and the packing encodes each block itself.
void classic(benchmark::State& state, bool oneThread) {
    if (!sampleMade(state)) {
        return;
    }
    const Packing packing;
    const unsigned threads = oneThread ? 1 : packingThreads();
    for (auto _ : state) {
        encoder::EncoderPool greedyPool(encoder::Parse::greedy, threads);
        for (const store::Graphic graphic : packing.made) {
            greedyPool.add(graphic);
        }
        benchmark::DoNotOptimize(store::layOut(greedyPool.takeAll(packing.made), packing.twins));
    }
    label(state, threads, totalBytes());
}

// The compact layout: the smallest blocks, shared among the threads at once.
void compact(benchmark::State& state, bool oneThread) {
    if (!sampleMade(state)) {
        return;
    }
    const Packing packing;
    const unsigned threads = oneThread ? 1 : packingThreads();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store::layOut(encoder::encodeAll(packing.made, encoder::Parse::smallest, threads),
                                               packing.twins, store::Sharing::Identical));
    }
    label(state, threads, totalBytes());
}

BENCHMARK_CAPTURE(classic, packing_threads, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(classic, one_thread, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(compact, packing_threads, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(compact, one_thread, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

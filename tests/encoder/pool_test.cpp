// The encoder pool: the encoding on several threads and ahead of the packing, each distinct graphic once, and the
// failures of an encode.
#include "encoder/encoder.h"
#include "encoder/pool.h"
#include "inputs.h"
#include "packing.h"
#include "store/format.h"
#include "store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing_support::Bytes;

namespace {

using namespace packing;

// Graphics of many kinds and lengths, some empty and some twins of earlier ones.
Graphics mixedGraphics() {
    Graphics graphics;
    for (int i = 0; i < store::graphicCount; ++i) {
        const auto seed = static_cast<std::uint32_t>(i) + 1;
        const std::size_t length = 64 + 97 * static_cast<std::size_t>(i % 23);
        switch (i % 4) {
        case 0:
            graphics.push_back(samples::tileLike(length, seed));
            break;
        case 1:
            graphics.push_back(samples::fontLike(length, seed));
            break;
        case 2:
            graphics.push_back(samples::randomBytes(length, seed, 4));
            break;
        default:
            graphics.push_back(samples::tilemap(length, seed));
            break;
        }
    }
    graphics[10] = graphics[3];
    graphics[90] = graphics[3];
    graphics[20] = Bytes();
    graphics[21] = Bytes();
    return graphics;
}

// How many graphics with bytes a packing encodes: those that have no twin.
int distinctGraphics(const Graphics& graphics) {
    int count = 0;
    for (auto at = graphics.begin(); at != graphics.end(); ++at) {
        count += !at->empty() && std::find(graphics.begin(), at, *at) == at ? 1 : 0;
    }
    return count;
}

void expectSameLayout(const store::RegionLayout& layout, const store::RegionLayout& expected) {
    EXPECT_EQ(layout.blocks, expected.blocks);
    EXPECT_EQ(layout.blockAddresses, expected.blockAddresses);
    EXPECT_EQ(layout.sharedTwin, expected.sharedTwin);
    EXPECT_EQ(layout.used, expected.used);
    EXPECT_EQ(layout.needed, expected.needed);
    EXPECT_EQ(layout.overflow, expected.overflow);
}

// Encodes made for each thread, counting the blocks with bytes that all of them make.
struct CountingEncodes {
    std::atomic<int> blocks{0};
    std::function<encoder::EncoderPool::Encode()> make(encoder::EncoderPool::Encode encode) {
        return [this, encode] {
            return [this, encode](store::Graphic graphic) {
                blocks += graphic.empty() ? 0 : 1;
                return encode(graphic);
            };
        };
    }
};

// The graphics as a packing hands them to a pool, and the layout of the blocks it takes.
struct Packing {
    explicit Packing(const Graphics& graphics)
        : views(viewsOf(graphics)), twins(store::twinsOf(views)), made(store::withoutTwins(views, twins)) {}
    store::RegionLayout take(encoder::EncoderPool& pool, store::Sharing sharing = store::Sharing::None) const {
        return store::layOut(pool.takeAll(made), twins, sharing);
    }
    std::vector<store::Graphic> views;
    store::Twins twins;
    std::vector<store::Graphic> made;
};

const encoder::EncoderPool::Encode greedy = encodeBlock;

// The greedy encode, which throws for the graphic that views `failing`.
encoder::EncoderPool::Encode failingOn(const Bytes& failing) {
    return [&failing](store::Graphic graphic) {
        if (graphic.data() == failing.data()) {
            throw std::runtime_error("the failing graphic");
        }
        return encodeBlock(graphic);
    };
}
const encoder::EncoderPool::Encode smallest = encodeSmallestBlock;

class EncoderPoolOnThreads : public testing::TestWithParam<unsigned> {};

// Every graphic handed over at once: the layout is the one of one thread, in both layouts, and each distinct
// graphic is encoded once.
TEST_P(EncoderPoolOnThreads, GivesTheBlocksOfOneThread) {
    const Graphics graphics = mixedGraphics();
    const Packing packing(graphics);
    struct Case {
        const char* what;
        encoder::EncoderPool::Encode encode;
        store::Sharing sharing;
    };
    for (const Case& layoutCase :
         {Case{"classic", greedy, store::Sharing::None}, Case{"compact", smallest, store::Sharing::Identical}}) {
        SCOPED_TRACE(layoutCase.what);
        CountingEncodes encodes;
        encoder::EncoderPool pool(encodes.make(layoutCase.encode), GetParam());
        pool.add(packing.made);
        expectSameLayout(packing.take(pool, layoutCase.sharing),
                         packed(graphics, layoutCase.encode, layoutCase.sharing));
        EXPECT_EQ(encodes.blocks, distinctGraphics(graphics));
    }
    // The encoders' own parses, as the one-call encodes make them.
    expectSameLayout(store::layOut(encoder::encodeAll(packing.made, encoder::Parse::greedy, GetParam()), packing.twins),
                     packed(graphics, greedy));
    expectSameLayout(store::layOut(encoder::encodeAll(packing.made, encoder::Parse::smallest, GetParam()),
                                   packing.twins, store::Sharing::Identical),
                     packed(graphics, smallest, store::Sharing::Identical));
}

// An encode that fails fails the taking of its block, on whichever thread it ran.
TEST_P(EncoderPoolOnThreads, FailsWhenAnEncodeThrows) {
    const Graphics graphics = mixedGraphics();
    const Packing packing(graphics);
    const encoder::EncoderPool::Encode failsOnGraphic7 = failingOn(graphics[7]);
    encoder::EncoderPool pool([&] { return failsOnGraphic7; }, GetParam());
    pool.add(packing.made);
    EXPECT_THROW(packing.take(pool), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Threads, EncoderPoolOnThreads, testing::Values(1u, 2u, 4u, 16u),
                         [](const testing::TestParamInfo<unsigned>& param) {
                             return testing_support::caseName(std::to_string(param.param) + " threads");
                         });

// Hands the graphics over as the reinserter does: one at a time as they are read, each distinct content once.
std::size_t handOver(encoder::EncoderPool& pool, const Packing& packing) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < packing.views.size(); ++i) {
        if (packing.twins[i] < 0) {
            pool.add(packing.views[i]);
            ++count;
        }
    }
    return count;
}

class EncoderPoolWithHelpers : public testing::TestWithParam<unsigned> {};

// Graphics handed over one at a time, whatever the helpers: the packing gets the blocks of the encode, each made
// once.
TEST_P(EncoderPoolWithHelpers, GivesThePackingTheBlocksOfItsEncode) {
    const Graphics graphics = mixedGraphics();
    const Packing packing(graphics);
    CountingEncodes encodes;
    encoder::EncoderPool pool(encodes.make(encodeBlock), GetParam() + 1);
    handOver(pool, packing);
    expectSameLayout(packing.take(pool), packed(graphics, greedy));
    EXPECT_EQ(encodes.blocks, distinctGraphics(graphics));
}

// A graphic that was not handed over, or whose block was already taken, is encoded by the take.
TEST_P(EncoderPoolWithHelpers, EncodesWhatWasNotHandedOverOrIsTakenAgain) {
    const Bytes handed = samples::tileLike(3000, 1);
    const Bytes notHanded = samples::fontLike(2000, 2);
    encoder::EncoderPool pool([] { return greedy; }, GetParam() + 1);
    pool.add(handed);
    EXPECT_EQ(pool.take(notHanded), encodeBlock(notHanded));
    EXPECT_EQ(pool.take(handed), encodeBlock(handed));
    EXPECT_EQ(pool.take(handed), encodeBlock(handed));
    // The same bytes in another place were not handed over.
    const Bytes copy = handed;
    EXPECT_EQ(pool.take(copy), encodeBlock(handed));
    // Nor is one handed over once the taking has begun.
    pool.add(notHanded);
    EXPECT_EQ(pool.take(notHanded), encodeBlock(notHanded));
}

// An encode that throws fails the take of its graphic alone, with its own exception, whoever ran it.
TEST_P(EncoderPoolWithHelpers, FailsOnlyTheTakeWhoseEncodeThrew) {
    const Graphics graphics = mixedGraphics();
    const Packing packing(graphics);
    const encoder::EncoderPool::Encode failsOnGraphic7 = failingOn(graphics[7]);
    encoder::EncoderPool pool([&] { return failsOnGraphic7; }, GetParam() + 1);
    handOver(pool, packing);
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 7) {
            EXPECT_THROW(pool.take(packing.made[i]), std::runtime_error);
        } else {
            EXPECT_EQ(pool.take(packing.made[i]), encodeBlock(packing.made[i]));
        }
    }
}

// Helpers that cannot make their encode leave every graphic to the taker.
TEST_P(EncoderPoolWithHelpers, LeavesTheWorkToTheTakerWhenNoHelperCanEncode) {
    const Graphics graphics = mixedGraphics();
    const Packing packing(graphics);
    const std::thread::id taker = std::this_thread::get_id();
    std::atomic<int> made{0};
    encoder::EncoderPool pool(
        [&] {
            if (std::this_thread::get_id() != taker) {
                throw std::bad_alloc();
            }
            ++made;
            return greedy;
        },
        GetParam() + 1);
    handOver(pool, packing);
    expectSameLayout(packing.take(pool), packed(graphics, greedy));
    EXPECT_EQ(made, 1) << "the taker makes its encode once";
}

// A run that stops before the packing ends the helpers without waiting for what was handed over.
TEST_P(EncoderPoolWithHelpers, EndsWithGraphicsNeverTaken) {
    const Graphics graphics = mixedGraphics();
    const Packing packing(graphics);
    CountingEncodes encodes;
    std::size_t handed = 0;
    {
        encoder::EncoderPool pool(encodes.make(encodeBlock), GetParam() + 1);
        handed = handOver(pool, packing);
    }
    EXPECT_LE(encodes.blocks, static_cast<int>(handed));
    if (GetParam() == 0) {
        EXPECT_EQ(encodes.blocks, 0) << "without helpers nothing is encoded before it is taken";
    }
}

INSTANTIATE_TEST_SUITE_P(Helpers, EncoderPoolWithHelpers, testing::Values(0u, 1u, 3u, 8u),
                         [](const testing::TestParamInfo<unsigned>& param) {
                             return testing_support::caseName(std::to_string(param.param) + " helpers");
                         });

} // namespace

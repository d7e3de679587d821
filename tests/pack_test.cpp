// Packing graphics into the region: graphics with the same bytes, where blocks go, what overflows, shared blocks,
// the encoding on several threads and ahead of the packing, the check of every block against its graphic, and the
// least a block can take.
#include "encoder/encoder.h"
#include "encoder/pool.h"
#include "inputs.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "store/store.h"
#include "support.h"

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

using Graphics = std::vector<Bytes>;

Graphics graphicsOfLength(std::size_t length) {
    Graphics graphics;
    for (int i = 0; i < store::graphicCount; ++i) {
        graphics.push_back(samples::randomBytes(length, static_cast<std::uint32_t>(i) + 1));
    }
    return graphics;
}

std::vector<store::Graphic> viewsOf(const Graphics& graphics) {
    return std::vector<store::Graphic>(graphics.begin(), graphics.end());
}

// Each graphic's block from `encode` on this thread, those of graphics with a twin left to the layout, laid out.
store::RegionLayout packed(const Graphics& graphics, const encoder::EncoderPool::Encode& encode,
                           store::Sharing sharing = store::Sharing::None) {
    const std::vector<store::Graphic> views = viewsOf(graphics);
    const store::Twins twins = store::twinsOf(views);
    std::vector<store::Block> blocks;
    for (const store::Graphic graphic : store::withoutTwins(views, twins)) {
        blocks.push_back(encode(graphic));
    }
    return store::layOut(std::move(blocks), twins, sharing);
}

TEST(OriginalOf, IsTheFirstEarlierGraphicWithTheSameBytes) {
    Graphics graphics = graphicsOfLength(50);
    graphics[9] = graphics[4];
    graphics[12] = graphics[4];
    graphics[13] = graphics[9];
    graphics[14] = graphics[4];
    graphics[14].back() ^= 1; // the same length and first byte, another last byte
    graphics[15] = graphics[4];
    graphics[15][20] ^= 1; // the same ends, another byte between
    graphics[20] = Bytes();
    graphics[21] = Bytes();
    std::vector<store::Graphic> views = viewsOf(graphics);
    views[30] = views[7]; // a view of the same buffer
    const store::Twins twins = store::twinsOf(views);
    EXPECT_EQ(twins[4], -1);
    EXPECT_EQ(twins[9], 4);
    EXPECT_EQ(twins[12], 4);
    EXPECT_EQ(twins[13], 4) << "a copy of a copy repeats the first";
    EXPECT_EQ(twins[14], -1);
    EXPECT_EQ(twins[15], -1);
    EXPECT_EQ(twins[20], -1) << "an empty graphic has nothing to share";
    EXPECT_EQ(twins[21], -1);
    EXPECT_EQ(twins[30], 7);
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(store::twinOf(views, i), twins[i]) << i;
    }
    // Graphics past the end of those given count as empty.
    EXPECT_EQ(store::twinsOf(std::span(views).first(10))[50], -1);
    const std::vector<store::Graphic> made = store::withoutTwins(views, twins);
    EXPECT_TRUE(made[9].empty() && made[13].empty() && made[30].empty());
    EXPECT_EQ(made[4].data(), views[4].data());
    EXPECT_EQ(made[14].data(), views[14].data());
}

TEST(LayOut, LaysBlocksBackToBackFromTheRegionsStart) {
    const Graphics graphics = graphicsOfLength(100);
    const store::RegionLayout layout = packed(graphics, encodeBlock);
    ASSERT_TRUE(layout.fits());
    std::uint32_t at = store::regionAddress;
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        EXPECT_EQ(layout.blockAddresses[i], at) << i;
        EXPECT_EQ(layout.blocks[i], encodeBlock(graphics[i])) << i;
        EXPECT_EQ(layout.sharedTwin[i], -1);
        at += static_cast<std::uint32_t>(layout.blocks[i].size());
    }
    EXPECT_EQ(layout.used, at - store::regionAddress);
    EXPECT_EQ(layout.needed, layout.used);

    Bytes cartridge(store::regionOffset + store::regionSize + 1, 0xEE);
    ASSERT_TRUE(store::layRegion(cartridge, layout));
    const auto region = cartridge.begin() + store::regionOffset;
    EXPECT_EQ(Bytes(region, region + 4), Bytes(layout.blocks[0].begin(), layout.blocks[0].begin() + 4));
    EXPECT_EQ(region[layout.used - 1], layout.blocks.back().back());
    EXPECT_EQ(region[layout.used], store::regionFill);
    EXPECT_EQ(region[store::regionSize - 1], store::regionFill);
    EXPECT_EQ(cartridge.back(), 0xEE) << "nothing past the region";
    EXPECT_EQ(cartridge[store::regionOffset - 1], 0xEE) << "nothing before it";
    for (int i = 0; i < store::graphicCount; ++i) {
        const std::uint8_t* entry = cartridge.data() + store::entryOffset(i);
        EXPECT_EQ(store::blockAddressAt(entry), layout.blockAddresses[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(store::unpackedSizeAt(entry), 0xEEEEu) << "the unpacked sizes stay";
    }
    EXPECT_FALSE(store::layRegion(std::span(cartridge).first(store::regionOffset + store::regionSize - 1), layout))
        << "a cartridge that ends inside the region is not written";
}

// Literal-only blocks of 4000 bytes of random data take 4500 bytes each: 151 fit, the 152nd (graphic 151)
// does not; every block is still made, so the excess is known.
TEST(LayOut, NamesTheFirstBlockThatDoesNotFitAndWhatAllNeed) {
    const Graphics graphics = graphicsOfLength(4000);
    const store::RegionLayout layout = packed(graphics, encodeBlock);
    std::uint64_t needed = 0;
    std::uint64_t fit = 0;
    int overflow = store::graphicCount;
    for (int i = 0; i < store::graphicCount; ++i) {
        const std::size_t size = encodeBlock(graphics[static_cast<std::size_t>(i)]).size();
        if (overflow == store::graphicCount && fit + size > store::regionSize) {
            overflow = i;
        }
        fit += overflow == store::graphicCount ? size : 0;
        needed += size;
    }
    EXPECT_FALSE(layout.fits());
    EXPECT_EQ(layout.overflow, overflow);
    EXPECT_EQ(layout.used, fit);
    EXPECT_EQ(layout.needed, needed);
    EXPECT_GT(layout.needed, store::regionSize);
    Bytes image(0x400000);
    EXPECT_FALSE(store::layRegion(image, layout)) << "a layout that does not fit is never laid";
    EXPECT_EQ(image, Bytes(0x400000));
}

TEST(LayOut, IdenticalGraphicsShareTheFirstOnesBlockOnlyWhenAsked) {
    Graphics graphics = graphicsOfLength(300);
    graphics[10] = graphics[3];
    graphics[50] = graphics[3];
    graphics[20] = Bytes();
    graphics[21] = Bytes();
    const auto views = viewsOf(graphics);
    const store::Twins twins = store::twinsOf(views);

    const store::RegionLayout separate = packed(graphics, encodeBlock);
    EXPECT_EQ(separate.sharedTwin[10], -1);
    EXPECT_NE(separate.blockAddresses[10], separate.blockAddresses[3]);

    const store::RegionLayout shared = packed(graphics, encodeBlock, store::Sharing::Identical);
    EXPECT_EQ(shared.sharedTwin[10], 3);
    EXPECT_EQ(shared.sharedTwin[50], 3);
    EXPECT_EQ(shared.sharedTwin[21], -1) << "empty blocks have nothing to share";
    EXPECT_EQ(shared.blockAddresses[10], shared.blockAddresses[3]);
    EXPECT_EQ(shared.blockAddresses[50], shared.blockAddresses[3]);
    EXPECT_TRUE(shared.blocks[10].empty());
    EXPECT_EQ(shared.used, separate.used - 2 * separate.blocks[3].size());
    // The graphic after a shared one begins where the last block of its own ended.
    EXPECT_EQ(shared.blockAddresses[11], shared.blockAddresses[9] + shared.blocks[9].size());
    EXPECT_EQ(store::firstUnfaithfulBlock(views, twins, shared), store::graphicCount);
}

// Without sharing, a graphic with a twin gets a block of its own with its twin's bytes, whatever its own entry held:
// its block is never made.
TEST(LayOut, GivesACopyItsOriginalsBlock) {
    Graphics graphics = graphicsOfLength(300);
    graphics[10] = graphics[3];
    graphics[50] = graphics[3];
    const auto views = viewsOf(graphics);
    const store::Twins twins = store::twinsOf(views);
    std::vector<store::Block> blocks;
    for (const Bytes& graphic : graphics) {
        blocks.push_back(encodeBlock(graphic));
    }
    blocks[10] = {0x00, 0x41}; // not looked at
    blocks[50].clear();
    const store::RegionLayout layout = store::layOut(blocks, twins);
    EXPECT_EQ(layout.blocks[10], layout.blocks[3]);
    EXPECT_EQ(layout.blocks[50], layout.blocks[3]);
    EXPECT_EQ(layout.blockAddresses[11], layout.blockAddresses[10] + layout.blocks[10].size());
    EXPECT_EQ(store::firstUnfaithfulBlock(views, twins, layout), store::graphicCount);
}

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

// The check that stands between the encoder and the image: any block that does not give its graphic back,
// whole and read to its end, is found.
TEST(FirstUnfaithfulBlock, FindsABlockThatDoesNotGiveItsGraphicBack) {
    Graphics graphics = graphicsOfLength(200);
    // Graphic 77's twin is graphic 5: its own block is checked all the same.
    graphics[77] = graphics[5];
    const auto views = viewsOf(graphics);
    const store::Twins twins = store::twinsOf(views);
    const store::RegionLayout sound = packed(graphics, encodeBlock);
    ASSERT_EQ(store::firstUnfaithfulBlock(views, twins, sound), store::graphicCount);

    struct Damage {
        const char* what;
        void (*apply)(Bytes& block);
    };
    for (const Damage& damage : {
             Damage{"a literal changed", [](Bytes& block) { block[1] ^= 1; }},
             Damage{"a byte more after the last item", [](Bytes& block) { block.push_back(0); }},
             Damage{"the last byte cut off", [](Bytes& block) { block.pop_back(); }},
             Damage{"a first item that refers back", [](Bytes& block) { block[0] |= 0x80; }},
         }) {
        SCOPED_TRACE(damage.what);
        store::RegionLayout layout = sound;
        damage.apply(layout.blocks[77]);
        EXPECT_EQ(store::firstUnfaithfulBlock(views, twins, layout), 77);
    }
}

// No encoder can go below the least a block can take, and a run of one value reaches it.
TEST(SmallestBlockSize, BoundsEveryBlockAndIsReachedByRuns) {
    for (const std::size_t length : {1u, 2u, 3u, 63u, 64u, 65u, 66u, 127u, 128u, 1000u, 65535u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(encodeBlock(Bytes(length, 0x00)).size(), store::smallestBlockSize(length));
        for (const Bytes& input : {samples::tileLike(length, 1), samples::fontLike(length, 2),
                                   samples::randomBytes(length, 3, 2), samples::randomBytes(length, 4)}) {
            EXPECT_GE(encodeBlock(input).size(), store::smallestBlockSize(length));
        }
    }
    EXPECT_EQ(store::smallestBlockSize(0), 0u);
}

} // namespace

// Packing graphics into the region: where blocks go, what overflows, shared blocks, the packing on several
// threads and ahead of it, the check of every block against its graphic, and the least a block can take.
#include "encoder/encoder.h"
#include "inputs.h"
#include "store/store.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

TEST(PackRegion, LaysBlocksBackToBackFromTheRegionsStart) {
    const Graphics graphics = graphicsOfLength(100);
    const store::RegionLayout layout = store::packRegion(store::graphicsOf(graphics), encodeBlock);
    ASSERT_TRUE(layout.fits());
    std::uint32_t at = store::regionAddress;
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        EXPECT_EQ(layout.blockAddresses[i], at) << i;
        EXPECT_EQ(layout.blocks[i], encodeBlock(graphics[i])) << i;
        EXPECT_EQ(layout.sharedWith[i], -1);
        at += static_cast<std::uint32_t>(layout.blocks[i].size());
    }
    EXPECT_EQ(layout.used, at - store::regionAddress);
    EXPECT_EQ(layout.needed, layout.used);

    const Bytes region = store::regionBytes(layout);
    ASSERT_EQ(region.size(), store::regionSize);
    EXPECT_EQ(Bytes(region.begin(), region.begin() + 4), Bytes(layout.blocks[0].begin(), layout.blocks[0].begin() + 4));
    EXPECT_EQ(region[layout.used - 1], layout.blocks.back().back());
    EXPECT_EQ(region[layout.used], store::regionFill);
    EXPECT_EQ(region.back(), store::regionFill);
}

// Literal-only blocks of 4000 bytes of random data take 4500 bytes each: 151 fit, the 152nd (graphic 151)
// does not; every block is still made, so the excess is known.
TEST(PackRegion, NamesTheFirstBlockThatDoesNotFitAndWhatAllNeed) {
    const Graphics graphics = graphicsOfLength(4000);
    const store::RegionLayout layout = store::packRegion(store::graphicsOf(graphics), encodeBlock);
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

TEST(PackRegion, IdenticalGraphicsShareTheFirstOnesBlockOnlyWhenAsked) {
    Graphics graphics = graphicsOfLength(300);
    graphics[10] = graphics[3];
    graphics[50] = graphics[3];
    graphics[20] = Bytes();
    graphics[21] = Bytes();
    const auto views = store::graphicsOf(graphics);

    const store::RegionLayout separate = store::packRegion(views, encodeBlock);
    EXPECT_EQ(separate.sharedWith[10], -1);
    EXPECT_NE(separate.blockAddresses[10], separate.blockAddresses[3]);

    const store::RegionLayout shared = store::packRegion(views, encodeBlock, store::Sharing::Identical);
    EXPECT_EQ(shared.sharedWith[10], 3);
    EXPECT_EQ(shared.sharedWith[50], 3);
    EXPECT_EQ(shared.sharedWith[21], -1) << "empty blocks have nothing to share";
    EXPECT_EQ(shared.blockAddresses[10], shared.blockAddresses[3]);
    EXPECT_EQ(shared.blockAddresses[50], shared.blockAddresses[3]);
    EXPECT_TRUE(shared.blocks[10].empty());
    EXPECT_EQ(shared.used, separate.used - 2 * separate.blocks[3].size());
    // The graphic after a shared one begins where the last block of its own ended.
    EXPECT_EQ(shared.blockAddresses[11], shared.blockAddresses[9] + shared.blocks[9].size());
    EXPECT_EQ(store::firstUnfaithfulBlock(views, shared), store::graphicCount);
}

// Without sharing, a copy gets a block of its own with the earlier graphic's bytes, made without encoding the
// copy again.
TEST(PackRegion, EncodesEachDistinctGraphicOnce) {
    Graphics graphics = graphicsOfLength(300);
    graphics[10] = graphics[3];
    graphics[50] = graphics[3];
    const auto views = store::graphicsOf(graphics);
    int encoded = 0;
    const store::RegionLayout layout = store::packRegion(views, [&encoded](store::Graphic graphic) {
        ++encoded;
        return encodeBlock(graphic);
    });
    EXPECT_EQ(encoded, store::graphicCount - 2);
    EXPECT_EQ(layout.blocks[10], layout.blocks[3]);
    EXPECT_EQ(layout.blocks[50], layout.blocks[3]);
    EXPECT_EQ(layout.blockAddresses[11], layout.blockAddresses[10] + layout.blocks[10].size());
    EXPECT_EQ(store::firstUnfaithfulBlock(views, layout), store::graphicCount);
}

// Graphics of many kinds and lengths, some empty and some copies of earlier ones.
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

// How many graphics a packing encodes: all but those with the bytes of an earlier one that is not empty.
int encodedByPacking(const Graphics& graphics) {
    int count = 0;
    for (auto at = graphics.begin(); at != graphics.end(); ++at) {
        count += at->empty() || std::find(graphics.begin(), at, *at) == at ? 1 : 0;
    }
    return count;
}

void expectSameLayout(const store::RegionLayout& layout, const store::RegionLayout& expected) {
    EXPECT_EQ(layout.blocks, expected.blocks);
    EXPECT_EQ(layout.blockAddresses, expected.blockAddresses);
    EXPECT_EQ(layout.sharedWith, expected.sharedWith);
    EXPECT_EQ(layout.used, expected.used);
    EXPECT_EQ(layout.needed, expected.needed);
    EXPECT_EQ(layout.overflow, expected.overflow);
}

// Encodes made for each thread, counting the blocks that all of them make.
struct CountingEncodes {
    std::atomic<int> blocks{0};
    store::MakeEncode make(store::Encode encode) {
        return [this, encode] {
            return [this, encode](store::Graphic graphic) {
                ++blocks;
                return encode(graphic);
            };
        };
    }
};

class PackRegionOnThreads : public testing::TestWithParam<unsigned> {};

// The layout is the one of one thread, in both layouts, and each distinct graphic is encoded once.
TEST_P(PackRegionOnThreads, GivesTheLayoutOfOneThread) {
    const Graphics graphics = mixedGraphics();
    const auto views = store::graphicsOf(graphics);
    struct Case {
        const char* what;
        store::Encode encode;
        store::Sharing sharing;
    };
    for (const Case& layoutCase : {Case{"classic", encodeBlock, store::Sharing::None},
                                   Case{"compact", encodeSmallestBlock, store::Sharing::Identical}}) {
        SCOPED_TRACE(layoutCase.what);
        CountingEncodes encodes;
        const store::RegionLayout layout =
            store::packRegion(views, encodes.make(layoutCase.encode), layoutCase.sharing, GetParam());
        expectSameLayout(layout, store::packRegion(views, layoutCase.encode, layoutCase.sharing));
        EXPECT_EQ(encodes.blocks, encodedByPacking(graphics));
    }
}

// An encode that fails fails the packing, on whichever thread it ran.
TEST_P(PackRegionOnThreads, FailsWhenAnEncodeThrows) {
    const Graphics graphics = mixedGraphics();
    const auto views = store::graphicsOf(graphics);
    const store::Encode failsOnGraphic7 = [&graphics](store::Graphic graphic) {
        if (graphic.data() == graphics[7].data()) {
            throw std::runtime_error("graphic 7");
        }
        return encodeBlock(graphic);
    };
    EXPECT_THROW(store::packRegion(
                     views, [&] { return failsOnGraphic7; }, store::Sharing::None, GetParam()),
                 std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Threads, PackRegionOnThreads, testing::Values(1u, 2u, 4u, 16u),
                         [](const testing::TestParamInfo<unsigned>& param) {
                             return testing_support::caseName(std::to_string(param.param) + " threads");
                         });

// Hands the graphics over as the reinserter does: each distinct content once, in order, and empty ones too.
std::size_t handOver(store::EncodeAhead& ahead, const Graphics& graphics) {
    std::size_t count = 0;
    for (auto at = graphics.begin(); at != graphics.end(); ++at) {
        if (std::find(graphics.begin(), at, *at) == at) {
            ahead.add(*at);
            ++count;
        }
    }
    return count;
}

store::RegionLayout packTaking(store::EncodeAhead& ahead, const Graphics& graphics) {
    return store::packRegion(store::graphicsOf(graphics),
                             [&ahead](store::Graphic graphic) { return ahead.take(graphic); });
}

class EncodeAheadWithHelpers : public testing::TestWithParam<unsigned> {};

// Whatever the helpers, the packing gets the blocks of the encode, each made once.
TEST_P(EncodeAheadWithHelpers, GivesThePackingTheBlocksOfItsEncode) {
    const Graphics graphics = mixedGraphics();
    CountingEncodes encodes;
    store::EncodeAhead ahead(encodes.make(encodeBlock), GetParam());
    handOver(ahead, graphics);
    expectSameLayout(packTaking(ahead, graphics), store::packRegion(store::graphicsOf(graphics), encodeBlock));
    // Each block is made once: those handed over by whoever began them, and the second empty graphic's, which
    // was not handed over (its bytes are the first's), by its take.
    EXPECT_EQ(encodes.blocks, encodedByPacking(graphics));
}

// A graphic that was not handed over, or whose block was already taken, is encoded by the take.
TEST_P(EncodeAheadWithHelpers, EncodesWhatWasNotHandedOverOrIsTakenAgain) {
    const Bytes handed = samples::tileLike(3000, 1);
    const Bytes notHanded = samples::fontLike(2000, 2);
    store::EncodeAhead ahead([] { return store::Encode(encodeBlock); }, GetParam());
    ahead.add(handed);
    EXPECT_EQ(ahead.take(notHanded), encodeBlock(notHanded));
    EXPECT_EQ(ahead.take(handed), encodeBlock(handed));
    EXPECT_EQ(ahead.take(handed), encodeBlock(handed));
    // The same bytes in another place were not handed over.
    const Bytes copy = handed;
    EXPECT_EQ(ahead.take(copy), encodeBlock(handed));
}

// An encode that throws fails the take of its graphic alone, with its own exception, whoever ran it.
TEST_P(EncodeAheadWithHelpers, FailsOnlyTheTakeWhoseEncodeThrew) {
    const Graphics graphics = mixedGraphics();
    const store::Encode failsOnGraphic7 = [&graphics](store::Graphic graphic) {
        if (graphic.data() == graphics[7].data()) {
            throw std::runtime_error("graphic 7");
        }
        return encodeBlock(graphic);
    };
    store::EncodeAhead ahead([&] { return failsOnGraphic7; }, GetParam());
    handOver(ahead, graphics);
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 7) {
            EXPECT_THROW(ahead.take(graphics[i]), std::runtime_error);
        } else {
            EXPECT_EQ(ahead.take(graphics[i]), encodeBlock(graphics[i]));
        }
    }
}

// Helpers that cannot make their encode leave every graphic to the taker.
TEST_P(EncodeAheadWithHelpers, LeavesTheWorkToTheTakerWhenNoHelperCanEncode) {
    const Graphics graphics = mixedGraphics();
    const std::thread::id taker = std::this_thread::get_id();
    std::atomic<int> made{0};
    store::EncodeAhead ahead(
        [&] {
            if (std::this_thread::get_id() != taker) {
                throw std::bad_alloc();
            }
            ++made;
            return store::Encode(encodeBlock);
        },
        GetParam());
    handOver(ahead, graphics);
    expectSameLayout(packTaking(ahead, graphics), store::packRegion(store::graphicsOf(graphics), encodeBlock));
    EXPECT_EQ(made, 1) << "the taker makes its encode once";
}

// A run that stops before the packing ends the helpers without waiting for what was handed over.
TEST_P(EncodeAheadWithHelpers, EndsWithGraphicsNeverTaken) {
    const Graphics graphics = mixedGraphics();
    CountingEncodes encodes;
    std::size_t handed = 0;
    {
        store::EncodeAhead ahead(encodes.make(encodeBlock), GetParam());
        handed = handOver(ahead, graphics);
    }
    EXPECT_LE(encodes.blocks, static_cast<int>(handed));
    if (GetParam() == 0) {
        EXPECT_EQ(encodes.blocks, 0) << "without helpers nothing is encoded before it is taken";
    }
}

INSTANTIATE_TEST_SUITE_P(Helpers, EncodeAheadWithHelpers, testing::Values(0u, 1u, 3u, 8u),
                         [](const testing::TestParamInfo<unsigned>& param) {
                             return testing_support::caseName(std::to_string(param.param) + " helpers");
                         });

// The check that stands between the encoder and the image: any block that does not give its graphic back,
// whole and read to its end, is found.
TEST(FirstUnfaithfulBlock, FindsABlockThatDoesNotGiveItsGraphicBack) {
    Graphics graphics = graphicsOfLength(200);
    // Graphic 77 is a copy of graphic 5: its own block is checked all the same.
    graphics[77] = graphics[5];
    const auto views = store::graphicsOf(graphics);
    const store::RegionLayout sound = store::packRegion(views, encodeBlock);
    ASSERT_EQ(store::firstUnfaithfulBlock(views, sound), store::graphicCount);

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
        EXPECT_EQ(store::firstUnfaithfulBlock(views, layout), 77);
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

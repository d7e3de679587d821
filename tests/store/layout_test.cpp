// Laying graphics out in the region: graphics with the same bytes (twins), where blocks go, what overflows, shared
// blocks, the check of every block against its graphic, and the least a block can take.
#include "encoder/encoder.h"
#include "packing.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "store/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::Bytes;

namespace {

using namespace packing;

TEST(TwinOf, IsTheFirstEarlierGraphicWithTheSameBytes) {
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
TEST(LayOut, GivesATwinItsTwinsBlock) {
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

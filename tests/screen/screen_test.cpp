// A state's picture: graphics laid in video memory by hand found whole, in part or not at all, at the right
// depth and address; what the registers put at a place; the palette row a map gives a graphic; and every pixel
// of every layer against this file's own model of the console's maps and planar tiles.
#include "screen/screen.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testing_support::Bytes;

constexpr std::uint32_t kib64 = 0x10000;

savestate::Video videoOf(int mode) {
    savestate::Video video;
    video.mode = mode;
    video.memory.assign(kib64, 0);
    return video;
}

// A tile of `bytes` bytes, none of them zero, different for every `seed`.
Bytes tileOf(std::size_t bytes, int seed) {
    Bytes tile(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        tile[i] = static_cast<std::uint8_t>(1 + (seed * 37 + static_cast<int>(i) * 11) % 251);
    }
    return tile;
}

// A graphic of tiles of `bytes` bytes: seed 0 makes a blank tile (all zero), any other a tile of its own.
Bytes graphicOf(std::size_t bytes, std::initializer_list<int> seeds) {
    Bytes graphic;
    for (const int seed : seeds) {
        const Bytes tile = seed == 0 ? Bytes(bytes, 0) : tileOf(bytes, seed);
        graphic.insert(graphic.end(), tile.begin(), tile.end());
    }
    return graphic;
}

void put(savestate::Video& video, std::uint32_t address, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), video.memory.begin() + address);
}

// The search on one thread, checked to give what it gives on the most threads, and with the graphics given one at a
// time, last first.
std::vector<screen::Found> find(const savestate::Video& video, const std::vector<Bytes>& graphics) {
    std::vector<std::span<const std::uint8_t>> spans(graphics.begin(), graphics.end());
    const std::vector<screen::Found> found = screen::findGraphics(video, spans);
    const std::vector<screen::Found> shared = screen::findGraphics(video, spans, screen::mostSearchThreads);
    EXPECT_TRUE(shared == found);
    screen::GraphicSearch search(video, graphics.size(), screen::mostSearchThreads);
    for (std::size_t g = graphics.size(); g-- > 0;) {
        search.add(g, graphics[g]);
    }
    EXPECT_TRUE(search.results() == found);
    return found;
}

// --- The modes ---------------------------------------------------------------------------------------------

TEST(Screen, ModesHaveTheConsolesBackgroundsAndDepths) {
    const std::vector<std::vector<int>> depths{{2, 2, 2, 2}, {4, 4, 2}, {4, 4}, {8, 4}, {8, 2}, {4, 2}, {4}, {8}};
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        const auto& expected = depths[static_cast<std::size_t>(mode)];
        ASSERT_EQ(screen::backgroundsOf(mode), static_cast<int>(expected.size()));
        for (int background = 0; background < 4; ++background) {
            const int want =
                background < static_cast<int>(expected.size()) ? expected[static_cast<std::size_t>(background)] : 0;
            EXPECT_EQ(screen::bitsPerPixel(mode, background), want);
        }
    }
    EXPECT_EQ(screen::bitsPerPixel(8, 0), 0);
    EXPECT_EQ(screen::bitsPerPixel(-1, 0), 0);
    // Mode 0 gives each background 32 colours of its own; the others start at colour 0.
    EXPECT_EQ(screen::paletteStart(0, 3), 96u);
    EXPECT_EQ(screen::paletteStart(1, 2), 0u);
}

// --- The search --------------------------------------------------------------------------------------------

// Mode 1: BG1 tiles (4 bpp) at 4000, BG2 (4 bpp) at 8000, BG3 (2 bpp) at c000.
savestate::Video modeOne() {
    savestate::Video video = videoOf(1);
    video.backgrounds[0].tileAddress = 0x4000;
    video.backgrounds[1].tileAddress = 0x8000;
    video.backgrounds[2].tileAddress = 0xC000;
    video.backgrounds[0].mapAddress = 0xF800;
    video.backgrounds[1].mapAddress = 0xF000;
    video.backgrounds[2].mapAddress = 0xE800;
    return video;
}

TEST(Screen, GraphicsAreFoundWholeInPartOrNotAtAll) {
    savestate::Video video = modeOne();
    std::vector<Bytes> graphics{
        // 0: whole at BG1's tiles; its blank tile 2 stands for the other bytes memory holds there.
        graphicOf(32, {1, 2, 0, 3, 4, 5}),
        // 1: tiles 3 to 8 of 10 at 6000, the others nowhere.
        graphicOf(32, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
        // 2: nowhere.
        graphicOf(32, {30, 31, 32, 33, 34}),
        // 3: only three tiles of 16 bytes in a row lie anywhere: fewer than a part needs at any depth.
        graphicOf(32, {40, 41, 42, 43, 44}),
        // 4: all blank: it matches everywhere and counts for nothing.
        graphicOf(32, {0, 0, 0, 0}),
        // 5: a run of 5 at 2000 and a longer one of 7 at 3000, tiles 1 to 7, of 9.
        graphicOf(32, {50, 51, 52, 53, 54, 55, 56, 57, 58}),
        // 6: in part with blank tiles inside the run: tiles 1 to 6 at a000, tile 3 blank.
        graphicOf(32, {60, 61, 62, 0, 63, 64, 65, 66}),
        // 7: three tiles of 32 bytes at 7800: too few at 4 bpp, but six at 2 bpp.
        graphicOf(32, {70, 71, 72, 73, 74}),
    };
    put(video, 0x4000, graphics[0]);
    put(video, 0x4000 + 2 * 32, tileOf(32, 99));
    put(video, 0x6000, Bytes(graphics[1].begin() + 3 * 32, graphics[1].begin() + 9 * 32));
    put(video, 0x7000, Bytes(graphics[3].begin() + 32, graphics[3].begin() + 32 + 3 * 16));
    put(video, 0x7800, Bytes(graphics[7].begin() + 32, graphics[7].begin() + 4 * 32));
    put(video, 0x2000, Bytes(graphics[5].begin(), graphics[5].begin() + 5 * 32));
    put(video, 0x3000, Bytes(graphics[5].begin() + 32, graphics[5].begin() + 8 * 32));
    put(video, 0xA000, Bytes(graphics[6].begin() + 32, graphics[6].begin() + 7 * 32));
    put(video, 0xA000 + 2 * 32, tileOf(32, 98)); // where tile 3, blank, lies

    const std::vector<screen::Found> found = find(video, graphics);
    ASSERT_EQ(found.size(), graphics.size());

    EXPECT_EQ(found[0].share, screen::Share::Whole);
    EXPECT_EQ(found[0].bitsPerPixel, 4);
    EXPECT_EQ(found[0].address, 0x4000u);
    EXPECT_EQ(found[0].tilesFound, 6u);
    EXPECT_EQ(found[0].tileCount, 6u);
    EXPECT_EQ(found[0].blankTiles, 1u);

    // At 6000 BG1 has its tiles (4 bpp); at 3000 no background does, so the smaller depth is named.
    EXPECT_EQ(found[1].share, screen::Share::Part);
    EXPECT_EQ(found[1].bitsPerPixel, 4);
    EXPECT_EQ(found[1].address, 0x6000u);
    EXPECT_EQ(found[1].firstTile, 3u);
    EXPECT_EQ(found[1].tilesFound, 6u);
    EXPECT_EQ(found[1].tileCount, 10u);
    EXPECT_EQ(found[1].blankTiles, 0u);

    EXPECT_EQ(found[2].share, screen::Share::None);
    EXPECT_EQ(found[2].tilesFound, 0u);
    EXPECT_EQ(found[2].tileCount, 10u); // counted at 2 bpp when not found
    EXPECT_EQ(found[3].share, screen::Share::None);
    EXPECT_EQ(found[4].share, screen::Share::None);

    EXPECT_EQ(found[5].share, screen::Share::Part);
    EXPECT_EQ(found[5].bitsPerPixel, 2);
    EXPECT_EQ(found[5].address, 0x3000u);
    EXPECT_EQ(found[5].firstTile, 2u);
    EXPECT_EQ(found[5].tilesFound, 14u);
    EXPECT_EQ(found[5].tileCount, 18u);

    EXPECT_EQ(found[6].share, screen::Share::Part);
    EXPECT_EQ(found[6].bitsPerPixel, 4);
    EXPECT_EQ(found[6].address, 0xA000u);
    EXPECT_EQ(found[6].firstTile, 1u);
    EXPECT_EQ(found[6].tilesFound, 6u);
    EXPECT_EQ(found[6].blankTiles, 1u);

    EXPECT_EQ(found[7].share, screen::Share::Part);
    EXPECT_EQ(found[7].bitsPerPixel, 2);
    EXPECT_EQ(found[7].address, 0x7800u);
    EXPECT_EQ(found[7].firstTile, 2u);
    EXPECT_EQ(found[7].tilesFound, 6u);
}

// Graphics given one at a time: a number never given is found nowhere, a number past the count is ignored, and a
// search dropped before its results, with graphics still waiting, ends and waits for its helpers.
TEST(Screen, AGraphicSearchTakesTheGraphicsGivenAndEndsWhenDropped) {
    savestate::Video video = videoOf(1);
    const Bytes graphic = graphicOf(32, {1, 2, 3, 4, 5, 6});
    put(video, 0x2000, graphic);
    for (unsigned threads = 1; threads <= screen::mostSearchThreads; ++threads) {
        SCOPED_TRACE(threads);
        screen::GraphicSearch search(video, 3, threads);
        search.add(2, graphic);
        search.add(3, graphic);
        const std::vector<screen::Found> found = search.results();
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found[0], screen::Found{});
        EXPECT_EQ(found[1], screen::Found{});
        EXPECT_EQ(found[2].share, screen::Share::Whole);
        EXPECT_EQ(found[2].address, 0x2000u);
    }
    std::vector<Bytes> many(64, graphic);
    for (unsigned threads = 1; threads <= screen::mostSearchThreads; ++threads) {
        screen::GraphicSearch dropped(video, many.size(), threads);
        for (std::size_t g = 0; g < many.size(); ++g) {
            dropped.add(g, many[g]);
        }
    }
}

// The bytes match alike at every depth that divides them: the registers name the depth, else the smallest.
TEST(Screen, TheDepthReportedIsTheBackgroundsThatUseThePlace) {
    savestate::Video video = modeOne();
    const std::vector<Bytes> graphics{
        graphicOf(32, {1, 2, 3, 4}),     // at BG1's tile 8 (4 bpp)
        graphicOf(32, {5, 6, 7, 8}),     // at BG3's tile 5 (2 bpp), not on a tile of 32 bytes
        graphicOf(32, {9, 10, 11, 12}),  // at 2000, which no background uses
        graphicOf(32, {13, 14, 15, 16}), // whole at 1000 and at BG2's tile 2: the background's place wins
    };
    put(video, 0x4000 + 8 * 32, graphics[0]);
    put(video, 0xC000 + 5 * 16, graphics[1]);
    put(video, 0x2000, graphics[2]);
    put(video, 0x1000, graphics[3]);
    put(video, 0x8000 + 2 * 32, graphics[3]);
    const std::vector<screen::Found> found = find(video, graphics);

    EXPECT_EQ(found[0].share, screen::Share::Whole);
    EXPECT_EQ(found[0].bitsPerPixel, 4);
    EXPECT_EQ(found[0].address, 0x4100u);
    EXPECT_EQ(found[0].tileCount, 4u);
    EXPECT_EQ(found[1].bitsPerPixel, 2);
    EXPECT_EQ(found[1].address, 0xC050u);
    EXPECT_EQ(found[1].tileCount, 8u);
    EXPECT_EQ(found[1].tilesFound, 8u);
    EXPECT_EQ(found[2].bitsPerPixel, 2);
    EXPECT_EQ(found[2].address, 0x2000u);
    EXPECT_EQ(found[3].bitsPerPixel, 4);
    EXPECT_EQ(found[3].address, 0x8040u);
}

// The finer tiles of a smaller depth keep more of a graphic whose larger tiles are half blank.
TEST(Screen, TheDepthCoveringMoreBytesWins) {
    savestate::Video video = videoOf(3); // BG1 8 bpp at 0000
    video.backgrounds[1].tileAddress = 0x8000;
    // Eight 64-byte tiles at 4000; memory differs in the first 16 bytes of tile 2. The longest runs: at 8 bpp
    // tiles 3-7 (320 bytes), at 4 bpp 5-15 (352), at 2 bpp 9-31 (368).
    Bytes graphic = graphicOf(64, {1, 2, 3, 4, 5, 6, 7, 8});
    put(video, 0x4000, graphic);
    video.memory[0x4000 + 2 * 64] ^= 0xFF;
    const std::vector<screen::Found> found = find(video, {graphic});
    EXPECT_EQ(found[0].share, screen::Share::Part);
    EXPECT_EQ(found[0].bitsPerPixel, 2);
    EXPECT_EQ(found[0].address, 0x4090u);
    EXPECT_EQ(found[0].firstTile, 9u);
    EXPECT_EQ(found[0].tilesFound, 23u);
    EXPECT_EQ(found[0].tileCount, 32u);

    // The same graphic whole: all depths cover its bytes, and BG1 (8 bpp) uses the place.
    put(video, 0x4000, graphic);
    const std::vector<screen::Found> again = find(video, {graphic});
    EXPECT_EQ(again[0].share, screen::Share::Whole);
    EXPECT_EQ(again[0].bitsPerPixel, 8);
    EXPECT_EQ(again[0].tileCount, 8u);
}

TEST(Screen, AWholeGraphicMustFitInVideoMemory) {
    savestate::Video video = modeOne();
    // Tiles 1 to 4 at the very end of memory; tile 5, blank, would lie past it. (Its 160 bytes are not looked for
    // as two tiles of 8 bits, which would lie whole there with half a tile never compared.)
    const Bytes graphic = graphicOf(32, {1, 2, 3, 4, 0});
    put(video, kib64 - 4 * 32, Bytes(graphic.begin(), graphic.begin() + 4 * 32));
    // A graphic whose blank tile 0 would lie before the start of memory.
    const Bytes early = graphicOf(32, {0, 5, 6, 7, 8});
    put(video, 0, Bytes(early.begin() + 32, early.end()));
    const std::vector<screen::Found> found = find(video, {graphic, early});
    EXPECT_EQ(found[0].share, screen::Share::Part);
    EXPECT_EQ(found[0].address, kib64 - 4 * 32);
    EXPECT_EQ(found[0].tilesFound * static_cast<std::size_t>(found[0].bitsPerPixel) * 8, 4u * 32);
    EXPECT_EQ(found[1].share, screen::Share::Part);
    EXPECT_EQ(found[1].address, 0u);
    EXPECT_EQ(found[1].firstTile * static_cast<std::size_t>(found[1].bitsPerPixel) * 8, 32u);
}

TEST(Screen, AStateWithoutVideoMemoryHoldsNoGraphic) {
    savestate::Video video = modeOne();
    video.memory.clear();
    const std::vector<screen::Found> found = find(video, {graphicOf(32, {1, 2, 3, 4})});
    EXPECT_EQ(found[0].share, screen::Share::None);
    EXPECT_TRUE(screen::layersOf(video).empty());
    EXPECT_TRUE(screen::usesOf(video, 0x4000, 32).empty());
}

// --- What uses a place -------------------------------------------------------------------------------------

TEST(Screen, UsesNameTheBackgroundsTilesAndMaps) {
    savestate::Video video = modeOne();
    video.backgrounds[1].tileAddress = 0xE000; // BG2's 1024 tiles of 32 bytes wrap to 0000-5fff
    video.backgrounds[2].tileAddress = 0x4000; // BG3 shares BG1's tiles, at 16 bytes a tile
    video.backgrounds[0].wideMap = true;       // BG1's map: f800 and 0000
    struct Case {
        std::uint32_t address;
        std::size_t length;
        std::vector<screen::Use> uses;
    };
    const std::vector<Case> cases{
        {0x40A0, 64, {{0, false, 4, 5, 0}, {1, false, 4, 0x60A0 / 32, 0}, {2, false, 2, 10, 0}}},
        {0x3F00, 0x200, {{0, false, 4, -8, 0}, {1, false, 4, 0x5F00 / 32, 0}, {2, false, 2, -16, 0}}},
        {0x4010, 16, {{2, false, 2, 1, 0}}}, // on no tile's start of 4 bpp
        {0xFA00, 64, {{0, true, 4, 0, 0x200}, {1, false, 4, 0x1A00 / 32, 0}}},
        {0x0100, 64, {{0, true, 4, 0, 0x900}, {1, false, 4, 0x2100 / 32, 0}}},
        {0xE700, 0x200, {{1, false, 4, 0x700 / 32, 0}, {2, true, 2, 0, 0}}}, // BG3's map starts inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<screen::Use> uses = screen::usesOf(video, c.address, c.length);
        ASSERT_EQ(uses.size(), c.uses.size());
        for (std::size_t i = 0; i < uses.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(uses[i].background, c.uses[i].background);
            EXPECT_EQ(uses[i].map, c.uses[i].map);
            EXPECT_EQ(uses[i].bitsPerPixel, c.uses[i].bitsPerPixel);
            EXPECT_EQ(uses[i].tile, c.uses[i].tile);
            EXPECT_EQ(uses[i].offset, c.uses[i].offset);
        }
    }
}

// --- The row a map gives a graphic -------------------------------------------------------------------------

void putWord(savestate::Video& video, std::uint32_t address, std::uint16_t word) {
    video.memory[address] = static_cast<std::uint8_t>(word);
    video.memory[address + 1] = static_cast<std::uint8_t>(word >> 8);
}

TEST(Screen, TheRowMostUsedIsCountedOverTheGraphicsTilesOnly) {
    savestate::Video video = modeOne();
    // BG1's map at f800, tiles at 4000: the graphic is tiles 16 to 31 (4200-43ff).
    const std::uint32_t map = 0xF800;
    std::uint32_t entry = 0;
    auto add = [&](std::uint16_t tile, int row, int times) {
        for (int i = 0; i < times; ++i) {
            putWord(video, map + 2 * entry++, static_cast<std::uint16_t>(tile | row << 10 | 0x4000));
        }
    };
    for (std::uint32_t i = 0; i < 1024; ++i) { // every other entry: tile 200h, row 7, outside the graphic
        putWord(video, map + 2 * i, 7 << 10 | 0x200);
    }
    add(16, 2, 3);
    add(31, 5, 4);
    add(32, 6, 9); // just past the graphic
    add(15, 1, 9); // just before it
    EXPECT_EQ(screen::mostUsedRow(video, 0, 0x4200, 0x200), 5);
    EXPECT_EQ(screen::mostUsedRow(video, 0, 0x3000, 0x20), std::nullopt);
    // Rows 2 and 5 as often: the lower.
    add(16, 2, 1);
    EXPECT_EQ(screen::mostUsedRow(video, 0, 0x4200, 0x200), 2);

    // With big tiles the entry of tile 15 reaches 16 (and 31, 32): two of its pieces count.
    video.backgrounds[0].bigTiles = true;
    EXPECT_EQ(screen::mostUsedRow(video, 0, 0x4200, 0x200), 1);
}

// --- The layers against this file's model ------------------------------------------------------------------

// The colour index, or -1 for transparent, at pixel (x, y) of background `bg`'s whole map, from the console's
// rules written out here: map screens of 32x32 entries of 16 bits (tile in bits 0-9, row in 10-12, flips in 14
// and 15), big tiles of four 8x8 tiles n, n+1, n+16, n+17, planar tiles of bit-plane pairs.
int modelPixel(const savestate::Video& video, int bg, std::uint32_t x, std::uint32_t y) {
    const savestate::Background& r = video.backgrounds[static_cast<std::size_t>(bg)];
    const int depth = screen::bitsPerPixel(video.mode, bg);
    const std::uint32_t tw = (r.bigTiles || video.mode == 5 || video.mode == 6) ? 16 : 8;
    const std::uint32_t th = r.bigTiles ? 16 : 8;
    const std::uint32_t col = x / tw;
    const std::uint32_t row = y / th;
    std::uint32_t screenNumber = 0;
    if (r.wideMap && col >= 32) {
        screenNumber += 1;
    }
    if (r.tallMap && row >= 32) {
        screenNumber += r.wideMap ? 2 : 1;
    }
    const std::uint32_t at = (r.mapAddress + screenNumber * 0x800 + ((row % 32) * 32 + col % 32) * 2) & 0xFFFF;
    const unsigned word = video.memory[at] | unsigned{video.memory[(at + 1) & 0xFFFF]} << 8;
    const unsigned tile = word & 0x3FF;
    const unsigned palette = (word >> 10) & 7;
    std::uint32_t px = x % tw;
    std::uint32_t py = y % th;
    if (word & 0x4000) {
        px = tw - 1 - px;
    }
    if (word & 0x8000) {
        py = th - 1 - py;
    }
    const unsigned number = (tile + px / 8 + (py / 8) * 16) & 0x3FF;
    const unsigned tileBytes = 8u * static_cast<unsigned>(depth);
    const unsigned base = (r.tileAddress + number * tileBytes) & 0xFFFF;
    unsigned value = 0;
    for (int plane = 0; plane < depth; ++plane) {
        const unsigned byte =
            video
                .memory[base + static_cast<unsigned>(plane / 2) * 16 + (py % 8) * 2 + static_cast<unsigned>(plane % 2)];
        value |= ((byte >> (7 - px % 8)) & 1u) << plane;
    }
    if (value == 0) {
        return -1;
    }
    const unsigned start = video.mode == 0 ? 32u * static_cast<unsigned>(bg) : 0u;
    return static_cast<int>(start + (depth == 8 ? 0 : palette << depth) + value);
}

void expectLayersAsModel(const savestate::Video& video) {
    const std::vector<screen::Layer> layers = screen::layersOf(video);
    ASSERT_EQ(static_cast<int>(layers.size()), screen::backgroundsOf(video.mode));
    for (const screen::Layer& layer : layers) {
        SCOPED_TRACE(layer.background);
        const savestate::Background& r = video.backgrounds[static_cast<std::size_t>(layer.background)];
        const std::uint32_t tw = (r.bigTiles || video.mode == 5 || video.mode == 6) ? 16 : 8;
        ASSERT_EQ(layer.width, (r.wideMap ? 64u : 32u) * tw);
        ASSERT_EQ(layer.height, (r.tallMap ? 64u : 32u) * (r.bigTiles ? 16 : 8));
        ASSERT_EQ(layer.indices.size(), std::size_t{layer.width} * layer.height);
        EXPECT_EQ(layer.bitsPerPixel, screen::bitsPerPixel(video.mode, layer.background));
        EXPECT_EQ(layer.scrollX, r.scrollX);
        EXPECT_EQ(layer.scrollY, r.scrollY);
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < layer.height; ++y) {
            for (std::uint32_t x = 0; x < layer.width; ++x) {
                const int want = modelPixel(video, layer.background, x, y);
                const std::uint8_t got = layer.indices[std::size_t{y} * layer.width + x];
                const bool ok = want < 0 ? layer.transparent[got] : !layer.transparent[got] && got == want;
                if (!ok && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << int{got} << " for " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Video memory of random bytes, about one in eight of them zero so that tiles hold transparent pixels.
savestate::Video randomVideo(int mode, unsigned seed) {
    savestate::Video video = videoOf(mode);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : video.memory) {
        const auto value = random();
        byte = value % 8 == 0 ? 0 : static_cast<std::uint8_t>(value >> 8);
    }
    return video;
}

struct LayerCase {
    const char* what;
    int mode;
    std::vector<savestate::Background> backgrounds; // mapAddress, tileAddress, bigTiles, wideMap, tallMap, scroll
};
using testing_support::PrintTo;

class Layers : public testing::TestWithParam<LayerCase> {};

TEST_P(Layers, EveryPixelIsTheModels) {
    savestate::Video video = randomVideo(GetParam().mode, 30);
    for (std::size_t i = 0; i < GetParam().backgrounds.size(); ++i) {
        video.backgrounds[i] = GetParam().backgrounds[i];
    }
    expectLayersAsModel(video);
}

INSTANTIATE_TEST_SUITE_P(Screen, Layers,
                         testing::Values(LayerCase{"mode 1 small tiles 32x32",
                                                   1,
                                                   {{0xF800, 0x4000, false, false, false, 12, 34},
                                                    {0xF000, 0x8000, false, false, false, 0, 0},
                                                    {0xE800, 0xC000, false, false, false, 0, 0}}},
                                         LayerCase{"mode 1 big tiles wide map",
                                                   1,
                                                   {{0x7000, 0x0000, true, true, false, 300, 5},
                                                    {0xF000, 0xE000, true, false, true, 0, 0},
                                                    {0xF800, 0x6000, false, true, true, 0, 0}}},
                                         LayerCase{"mode 0 four backgrounds",
                                                   0,
                                                   {{0xF800, 0x0000, false, true, false, 0, 0},
                                                    {0xF000, 0x2000, true, false, true, 0, 0},
                                                    {0xC000, 0xE000, false, true, true, 0, 0},
                                                    {0xE800, 0x4000, true, true, true, 1, 2}}},
                                         LayerCase{"mode 3 eight bits",
                                                   3,
                                                   {{0xF800, 0x0000, false, false, false, 0, 0},
                                                    {0xF000, 0x8000, true, false, false, 0, 0}}},
                                         LayerCase{"mode 5 wide tiles",
                                                   5,
                                                   {{0xF800, 0x0000, false, false, false, 0, 0},
                                                    {0xF000, 0x8000, true, true, false, 0, 0}}}),
                         [](const testing::TestParamInfo<LayerCase>& param) {
                             return testing_support::caseName(param.param.what);
                         });

// A hand-made map: one big tile flipped both ways, its pieces trading places, in BG1 of mode 1.
TEST(Screen, ABigTileFlipsAsAWhole) {
    savestate::Video video = modeOne();
    video.backgrounds[0].bigTiles = true;
    putWord(video, 0xF800, 0xC000 | 3 << 10 | 0x20); // tile 20h, row 3, flipped across and down
    // Piece 20h (the top left unflipped) has pixel (0, 0) of value 1: plane 0, row 0, bit 7.
    video.memory[0x4000 + 0x20 * 32] = 0x80;
    // Piece 31h (the bottom right unflipped) has pixel (7, 7) of value 2: plane 1, row 7, bit 0.
    video.memory[0x4000 + 0x31 * 32 + 7 * 2 + 1] = 0x01;
    const std::vector<screen::Layer> layers = screen::layersOf(video);
    const screen::Layer& layer = layers[0];
    EXPECT_EQ(layer.indices[15 * layer.width + 15], 3 * 16 + 1);
    EXPECT_EQ(layer.indices[0], 3 * 16 + 2);
    EXPECT_TRUE(layer.transparent[layer.indices[1]]);
    EXPECT_EQ(layer.indices[1], 3 * 16);
    // Every row's colour 0 is transparent, and only those.
    for (std::size_t index = 0; index < 256; ++index) {
        EXPECT_EQ(layer.transparent[index], index < 128 && index % 16 == 0) << index;
    }
    expectLayersAsModel(video);
}

TEST(Screen, TheRotatingBackgroundIsDrawnFromItsInterleavedBytes) {
    savestate::Video video = randomVideo(7, 7);
    video.backgrounds[0].scrollX = 9;
    const std::vector<screen::Layer> layers = screen::layersOf(video);
    ASSERT_EQ(layers.size(), 1u);
    const screen::Layer& layer = layers[0];
    ASSERT_EQ(layer.width, 1024u);
    ASSERT_EQ(layer.height, 1024u);
    EXPECT_EQ(layer.scrollX, 9);
    for (std::uint32_t y = 0; y < 1024; y += 3) {
        for (std::uint32_t x = 0; x < 1024; x += 5) {
            const unsigned tile = video.memory[((y / 8) * 128 + x / 8) * 2];
            ASSERT_EQ(layer.indices[y * 1024 + x], video.memory[(tile * 64 + (y % 8) * 8 + x % 8) * 2 + 1]);
        }
    }
    EXPECT_TRUE(layer.transparent[0]);
    EXPECT_FALSE(layer.transparent[1]);
}

// --- The search against a plain one ------------------------------------------------------------------------

namespace plain {

// Whether a background of the mode at `depth` has one of its tiles start at `address`.
bool used(const savestate::Video& video, int depth, std::int64_t address) {
    const std::int64_t size = depth * 8;
    for (int background = 0; background < screen::backgroundsOf(video.mode); ++background) {
        if (screen::bitsPerPixel(video.mode, background) != depth) {
            continue;
        }
        const std::int64_t base = video.backgrounds[static_cast<std::size_t>(background)].tileAddress;
        const std::int64_t offset = ((address - base) % kib64 + kib64) % kib64;
        if (offset % size == 0 && offset / size < 1024) {
            return true;
        }
    }
    return false;
}

// The key a match is ordered by: larger is better.
std::tuple<int, std::size_t, bool, int, std::int64_t, std::int64_t> key(const screen::Found& f, bool isUsed) {
    return {static_cast<int>(f.share),
            f.tilesFound * static_cast<std::size_t>(f.bitsPerPixel) * 8,
            isUsed,
            -f.bitsPerPixel,
            -static_cast<std::int64_t>(f.address),
            -static_cast<std::int64_t>(f.firstTile)};
}

// Every origin at every depth, every tile compared byte for byte.
screen::Found search(const savestate::Video& video, const Bytes& graphic) {
    screen::Found best;
    best.tileCount = graphic.size() / 16;
    std::optional<std::tuple<int, std::size_t, bool, int, std::int64_t, std::int64_t>> bestKey;
    const auto memorySize = static_cast<std::int64_t>(video.memory.size());
    for (const int depth : {2, 4, 8}) {
        const std::size_t size = static_cast<std::size_t>(depth) * 8;
        const std::size_t count = graphic.size() / size;
        if (count * size != graphic.size() / 16 * 16) {
            continue;
        }
        std::vector<std::size_t> solid;
        for (std::size_t t = 0; t < count; ++t) {
            if (std::any_of(graphic.begin() + static_cast<std::ptrdiff_t>(t * size),
                            graphic.begin() + static_cast<std::ptrdiff_t>((t + 1) * size),
                            [](std::uint8_t b) { return b != 0; })) {
                solid.push_back(t);
            }
        }
        const auto lies = [&](std::int64_t origin, std::size_t j) {
            const std::int64_t at = origin + static_cast<std::int64_t>(solid[j] * size);
            return at >= 0 && at + static_cast<std::int64_t>(size) <= memorySize &&
                   std::equal(graphic.begin() + static_cast<std::ptrdiff_t>(solid[j] * size),
                              graphic.begin() + static_cast<std::ptrdiff_t>((solid[j] + 1) * size),
                              video.memory.begin() + at);
        };
        for (std::int64_t origin = -static_cast<std::int64_t>(count * size); origin < memorySize; origin += 16) {
            for (std::size_t from = 0; from < solid.size();) {
                if (!lies(origin, from)) {
                    ++from;
                    continue;
                }
                std::size_t to = from;
                while (to + 1 < solid.size() && lies(origin, to + 1)) {
                    ++to;
                }
                screen::Found f;
                f.bitsPerPixel = depth;
                f.tileCount = count;
                if (from == 0 && to + 1 == solid.size() && origin >= 0 &&
                    origin + static_cast<std::int64_t>(count * size) <= memorySize) {
                    f.share = screen::Share::Whole;
                    f.address = static_cast<std::uint32_t>(origin);
                    f.tilesFound = count;
                    f.blankTiles = count - solid.size();
                } else if (to + 1 - from >= screen::partTilesAtLeast) {
                    f.share = screen::Share::Part;
                    f.address = static_cast<std::uint32_t>(origin + static_cast<std::int64_t>(solid[from] * size));
                    f.firstTile = solid[from];
                    f.tilesFound = solid[to] - solid[from] + 1;
                    f.blankTiles = f.tilesFound - (to + 1 - from);
                }
                if (f.share != screen::Share::None) {
                    const auto k = key(f, used(video, depth, f.address));
                    if (!bestKey || k > *bestKey) {
                        bestKey = k;
                        best = f;
                    }
                }
                from = to + 1;
            }
        }
    }
    return best;
}

} // namespace plain

// Random memories made of a few 16-byte pieces (so that every tile occurs at many places), graphics of the same
// pieces and blank ones, some planted whole or in part: every answer as the plain search's.
TEST(Screen, TheSearchFindsWhatThePlainSearchFinds) {
    std::mt19937 rng(30);
    const auto draw = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    for (int round = 0; round < 60; ++round) {
        std::vector<Bytes> pieces(1 + draw(5));
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            pieces[p] = tileOf(16, static_cast<int>(round * 8 + static_cast<int>(p) + 1));
        }
        const auto piecesOf = [&](std::size_t n, std::size_t blankOneIn) {
            Bytes bytes;
            for (std::size_t i = 0; i < n; ++i) {
                const Bytes piece = draw(blankOneIn) == 0 ? Bytes(16, 0) : pieces[draw(pieces.size())];
                bytes.insert(bytes.end(), piece.begin(), piece.end());
            }
            return bytes;
        };
        savestate::Video video = videoOf(static_cast<int>(draw(4)));
        video.memory = piecesOf(64 + draw(96), 4);
        for (auto& background : video.backgrounds) {
            background.tileAddress = static_cast<std::uint32_t>(draw(video.memory.size() / 16) * 16);
        }
        std::vector<Bytes> graphics;
        for (int g = 0; g < 12; ++g) {
            Bytes graphic = piecesOf(1 + draw(40), 3 + draw(6));
            if (draw(2) == 0 && graphic.size() < video.memory.size()) {
                // Planted whole or cut at either end, at a place of 16 bytes.
                const std::size_t cut = draw(2) == 0 ? 0 : draw(graphic.size() / 16) * 16;
                const std::size_t end = graphic.size() - (draw(2) == 0 ? 0 : draw((graphic.size() - cut) / 16) * 16);
                const std::size_t at = draw((video.memory.size() - (end - cut)) / 16 + 1) * 16;
                std::copy(graphic.begin() + static_cast<std::ptrdiff_t>(cut),
                          graphic.begin() + static_cast<std::ptrdiff_t>(end),
                          video.memory.begin() + static_cast<std::ptrdiff_t>(at));
            }
            graphics.push_back(graphic);
        }
        const std::vector<screen::Found> found = find(video, graphics);
        for (std::size_t g = 0; g < graphics.size(); ++g) {
            const screen::Found expected = plain::search(video, graphics[g]);
            SCOPED_TRACE("round " + std::to_string(round) + ", graphic " + std::to_string(g));
            EXPECT_EQ(found[g].share, expected.share);
            EXPECT_EQ(found[g].bitsPerPixel, expected.bitsPerPixel);
            EXPECT_EQ(found[g].address, expected.address);
            EXPECT_EQ(found[g].firstTile, expected.firstTile);
            EXPECT_EQ(found[g].tilesFound, expected.tilesFound);
            EXPECT_EQ(found[g].tileCount, expected.tileCount);
            EXPECT_EQ(found[g].blankTiles, expected.blankTiles);
        }
    }
}

} // namespace

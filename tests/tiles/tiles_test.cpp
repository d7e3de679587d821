// The planar tile layout: hand-made tiles with their pixels in the packed sheet, the sheet's arrangement, and the
// way back from a sheet of indices; arrangements of width and blocks, and tilemaps drawn with their tiles, each
// against a model of the layout written here from its description.
#include "inputs.h"
#include "support.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using testing_support::Bytes;

// The sheet of indices, one byte a pixel, that packedSheetOf packs: each row's pixels read from the highest bits
// of its bytes down.
Bytes sheetOf(const Bytes& bytes, int bits) {
    const std::size_t pitch = tiles::sheetWidth * static_cast<std::size_t>(bits) / 8;
    const auto height = static_cast<std::size_t>(tiles::sheetHeight(tiles::wholeTiles(bytes.size(), bits)));
    Bytes packed(pitch * height, 0);
    tiles::packedSheetOf(bytes, bits, packed);
    Bytes sheet;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < tiles::sheetWidth; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(bits);
            const int shift = 8 - bits - static_cast<int>(bit % 8);
            sheet.push_back(static_cast<std::uint8_t>(packed[y * pitch + bit / 8] >> shift & ((1 << bits) - 1)));
        }
    }
    return sheet;
}

// The index of pixel (x, y) of a sheet.
int pixel(const Bytes& sheet, std::uint32_t x, std::uint32_t y) {
    return sheet[y * tiles::sheetWidth + x];
}

TEST(Tiles, TwoBitsAPixelTakeRowsAsPlaneZeroThenPlaneOne) {
    Bytes tile(16, 0);
    tile[0] = 0x80;  // row 0, plane 0: the leftmost pixel has bit 0
    tile[1] = 0xC0;  // row 0, plane 1: the two leftmost pixels have bit 1
    tile[14] = 0x01; // row 7, plane 0: the rightmost pixel
    const Bytes sheet = sheetOf(tile, 2);
    ASSERT_EQ(sheet.size(), tiles::sheetWidth * 8);
    EXPECT_EQ(pixel(sheet, 0, 0), 3);
    EXPECT_EQ(pixel(sheet, 1, 0), 2);
    EXPECT_EQ(pixel(sheet, 2, 0), 0);
    EXPECT_EQ(pixel(sheet, 7, 7), 1);
    EXPECT_EQ(pixel(sheet, 6, 7), 0);
}

TEST(Tiles, FourBitsAPixelPutPlanesTwoAndThreeAfterTheFirstPair) {
    Bytes tile(32, 0);
    tile[2 * 3] = 0x10;          // row 3, plane 0: pixel 3
    tile[16 + 2 * 3] = 0x10;     // row 3, plane 2: pixel 3
    tile[16 + 2 * 5 + 1] = 0x02; // row 5, plane 3: pixel 6
    const Bytes sheet = sheetOf(tile, 4);
    EXPECT_EQ(pixel(sheet, 3, 3), 0b0101);
    EXPECT_EQ(pixel(sheet, 6, 5), 0b1000);
    EXPECT_EQ(pixel(sheet, 3, 5), 0);
}

TEST(Tiles, EightBitsAPixelTakeFourPairsOfPlanes) {
    Bytes tile(64, 0);
    tile[48 + 1] = 0x80; // pair 3, row 0, plane 7: pixel 0
    tile[32] = 0x80;     // pair 2, row 0, plane 4: pixel 0
    tile[2 * 7] = 0x01;  // pair 0, row 7, plane 0: pixel 7
    const Bytes sheet = sheetOf(tile, 8);
    EXPECT_EQ(pixel(sheet, 0, 0), 0x90);
    EXPECT_EQ(pixel(sheet, 7, 7), 0x01);
}

TEST(Tiles, SixteenTilesARowAndTheCellsAfterTheLastTileAreZero) {
    // 17 tiles of 2 bits whose every pixel is index 1 + tile % 3, and 5 bytes that make no whole tile.
    Bytes bytes;
    for (int tile = 0; tile < 17; ++tile) {
        const int index = 1 + tile % 3;
        for (int row = 0; row < 8; ++row) {
            bytes.push_back(index & 1 ? 0xFF : 0x00);
            bytes.push_back(index & 2 ? 0xFF : 0x00);
        }
    }
    bytes.insert(bytes.end(), 5, 0xFF);
    const Bytes sheet = sheetOf(bytes, 2);
    ASSERT_EQ(sheet.size(), tiles::sheetWidth * 16);
    EXPECT_EQ(pixel(sheet, 0, 0), 1);
    EXPECT_EQ(pixel(sheet, 15 * 8 + 7, 7), 1 + 15 % 3);
    EXPECT_EQ(pixel(sheet, 0, 8), 1 + 16 % 3); // tile 16 opens the second row
    for (std::uint32_t x = 8; x < tiles::sheetWidth; ++x) {
        EXPECT_EQ(pixel(sheet, x, 12), 0) << x;
    }
}

TEST(Tiles, TilesOfASheetGiveTheBytesBack) {
    for (const int bits : {2, 4, 8}) {
        Bytes bytes(tiles::tileBytes(bits) * 21);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        }
        Bytes back(bytes.size());
        tiles::tilesOf(sheetOf(bytes, bits), bits, back);
        EXPECT_EQ(back, bytes) << bits << " bits";
    }
}

TEST(Tiles, OnePixelChangedChangesOnlyItsBits) {
    Bytes bytes(tiles::tileBytes(4) * 3, 0x5A);
    Bytes sheet = sheetOf(bytes, 4);
    // Pixel 2 of row 6 of tile 1 gets planes 2 and 3 flipped.
    const std::uint32_t x = 8 + 2, y = 6;
    const int old = sheet[y * tiles::sheetWidth + x];
    sheet[y * tiles::sheetWidth + x] = static_cast<std::uint8_t>(old ^ 0b1100);
    Bytes back(bytes.size());
    tiles::tilesOf(sheet, 4, back);
    Bytes expected = bytes;
    expected[32 + 16 + 2 * 6] ^= 0x20;     // plane 2 of row 6: pixel 2 is bit 5
    expected[32 + 16 + 2 * 6 + 1] ^= 0x20; // plane 3
    EXPECT_EQ(back, expected);
}

// --- Arrangements ----------------------------------------------------------------------------------------------

// Pixel (x, y) of tile `tile` in `bytes`, read bit by bit: plane p of row y is byte (p / 2) * 16 + 2y + p % 2 of
// the tile, pixel x its bit 7 - x.
int modelPixel(const Bytes& bytes, int bits, std::size_t tile, int x, int y) {
    const std::size_t base = tile * static_cast<std::size_t>(8 * bits);
    int index = 0;
    for (int plane = 0; plane < bits; ++plane) {
        const std::uint8_t byte = bytes[base + static_cast<std::size_t>(plane / 2 * 16 + 2 * y + plane % 2)];
        index |= (byte >> (7 - x) & 1) << plane;
    }
    return index;
}

// The sheet an arrangement describes, built as it is told: the tiles dealt in order into blocks of L x A tiles,
// each block filled a row of tiles at a time, left to right; the blocks set left to right, N / L to a row of the
// sheet; the last row of blocks drawn whole. Pixels of no tile are -1; `cells` has each tile's (column, row).
struct ModelSheet {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<int> pixels;
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    int at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

ModelSheet modelSheet(const Bytes& bytes, int bits, const tiles::Arrangement& arrangement) {
    const std::size_t tiles = bytes.size() / static_cast<std::size_t>(8 * bits);
    const auto perRow = static_cast<std::size_t>(arrangement.tilesPerRow);
    const auto across = static_cast<std::size_t>(arrangement.blockWidth);
    const auto down = static_cast<std::size_t>(arrangement.blockHeight);
    const std::size_t blocksPerRow = perRow / across;
    const std::size_t blocks = (tiles + across * down - 1) / (across * down);
    const std::size_t blockRows = (blocks + blocksPerRow - 1) / blocksPerRow;
    ModelSheet sheet;
    sheet.width = perRow * 8;
    sheet.height = blockRows * down * 8;
    sheet.pixels.assign(sheet.width * sheet.height, -1);
    std::size_t tile = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        for (std::size_t row = 0; row < down; ++row) {
            for (std::size_t column = 0; column < across && tile < tiles; ++column, ++tile) {
                const std::size_t cellColumn = block % blocksPerRow * across + column;
                const std::size_t cellRow = block / blocksPerRow * down + row;
                sheet.cells.emplace_back(cellColumn, cellRow);
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        sheet.pixels[(cellRow * 8 + static_cast<std::size_t>(y)) * sheet.width + cellColumn * 8 +
                                     static_cast<std::size_t>(x)] = modelPixel(bytes, bits, tile, x, y);
                    }
                }
            }
        }
    }
    return sheet;
}

// Every arrangement the option values are tried with, at every depth, each with a single tile and with a full
// row of blocks, a full block and one tile more (a last row of blocks that is not full, its last block neither)
// and a few bytes that make no tile.
struct ArrangedCase {
    int bits;
    tiles::Arrangement arrangement;
    std::size_t tiles;
    std::string what;
};

std::vector<ArrangedCase> arrangedCases() {
    std::vector<ArrangedCase> cases;
    for (const int bits : {2, 4, 8}) {
        for (const int width : {4, 8, 16, 32}) {
            for (const auto& [across, down] : {std::pair{1, 1}, {2, 2}, {1, 2}, {2, 1}}) {
                const tiles::Arrangement arrangement{width, across, down};
                for (const int tiles : {1, width * down + across * down + 1}) {
                    cases.push_back({bits, arrangement, static_cast<std::size_t>(tiles),
                                     std::to_string(bits) + " bpp, " + std::to_string(width) + " a row, blocks " +
                                         std::to_string(across) + "x" + std::to_string(down) + ", " +
                                         std::to_string(tiles) + " tiles"});
                }
            }
        }
    }
    return cases;
}

Bytes arrangedBytes(const ArrangedCase& c) {
    return samples::randomBytes(c.tiles * tiles::tileBytes(c.bits) + 5, static_cast<std::uint32_t>(c.tiles * 31));
}

class Arranged : public testing::TestWithParam<ArrangedCase> {};

TEST_P(Arranged, EachTileLiesInItsBlockAndOnlyTheTilesCellsAreWritten) {
    const ArrangedCase& c = GetParam();
    const Bytes bytes = arrangedBytes(c);
    const ModelSheet model = modelSheet(bytes, c.bits, c.arrangement);
    ASSERT_EQ(tiles::sheetWidthOf(c.arrangement), model.width);
    ASSERT_EQ(tiles::sheetHeight(c.tiles, c.arrangement), model.height);
    // Rows back to back, as a PNG writer takes them; every byte starts as 0xEE, so that a byte the packing should
    // not have written shows.
    const std::size_t pitch = model.width * static_cast<std::size_t>(c.bits) / 8;
    Bytes rows(pitch * model.height, 0xEE);
    tiles::packedSheetOf(bytes, c.bits, rows, c.arrangement);
    for (std::size_t y = 0; y < model.height; ++y) {
        for (std::size_t x = 0; x < model.width; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(c.bits);
            const std::uint8_t byte = rows[y * pitch + bit / 8];
            if (model.at(x, y) < 0) {
                ASSERT_EQ(byte, 0xEE) << "pixel (" << x << ", " << y << ") is of no tile";
            } else {
                const int shift = 8 - c.bits - static_cast<int>(bit % 8);
                ASSERT_EQ(byte >> shift & ((1 << c.bits) - 1), model.at(x, y)) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_P(Arranged, TheSheetGivesTheTilesBytesBack) {
    const ArrangedCase& c = GetParam();
    const Bytes bytes = arrangedBytes(c);
    const ModelSheet model = modelSheet(bytes, c.bits, c.arrangement);
    // The cells of no tile hold an index no depth has: the way back must not read them.
    Bytes sheet;
    for (const int index : model.pixels) {
        sheet.push_back(static_cast<std::uint8_t>(index < 0 ? 0xFF : index));
    }
    Bytes back(c.tiles * tiles::tileBytes(c.bits), 0xA5);
    tiles::tilesOf(sheet, c.bits, back, c.arrangement);
    EXPECT_EQ(back, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(back.size())));
}

TEST_P(Arranged, TheSheetARowOfTilesAtATimeGivesTheTilesBytesBack) {
    const ArrangedCase& c = GetParam();
    const Bytes bytes = arrangedBytes(c);
    const ModelSheet model = modelSheet(bytes, c.bits, c.arrangement);
    const std::size_t width = tiles::sheetWidthOf(c.arrangement);
    const std::size_t bandBytes = width * tiles::tileSide;
    Bytes back(c.tiles * tiles::tileBytes(c.bits), 0xA5);
    // From the last row up, each band a buffer of its own: a row must be read from its band alone.
    for (std::size_t row = model.pixels.size() / bandBytes; row-- > 0;) {
        Bytes band;
        for (std::size_t i = row * bandBytes; i < (row + 1) * bandBytes; ++i) {
            band.push_back(static_cast<std::uint8_t>(model.pixels[i] < 0 ? 0xFF : model.pixels[i]));
        }
        tiles::tilesOfRow(band, row, c.bits, back, c.arrangement);
    }
    EXPECT_EQ(back, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(back.size())));
}

TEST_P(Arranged, CellOfAndTileAtAgreeWithTheModel) {
    const ArrangedCase& c = GetParam();
    const ModelSheet model = modelSheet(arrangedBytes(c), c.bits, c.arrangement);
    for (std::size_t tile = 0; tile < model.cells.size(); ++tile) {
        const tiles::Cell cell = tiles::cellOf(tile, c.arrangement);
        EXPECT_EQ(std::pair(cell.column, cell.row), model.cells[tile]) << "tile " << tile;
        EXPECT_EQ(tiles::tileAt(model.cells[tile].first, model.cells[tile].second, c.arrangement), tile);
    }
}

using testing_support::PrintTo;
INSTANTIATE_TEST_SUITE_P(Tiles, Arranged, testing::ValuesIn(arrangedCases()),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

TEST(Tiles, TheDefaultArrangementIsTheSheetOfSixteenTilesARow) {
    const tiles::Arrangement plain;
    EXPECT_EQ(plain, (tiles::Arrangement{16, 1, 1}));
    EXPECT_EQ(tiles::faultOf(plain), tiles::ArrangementFault::None);
    EXPECT_EQ(tiles::sheetWidthOf(plain), tiles::sheetWidth);
    const Bytes bytes = samples::randomBytes(tiles::tileBytes(4) * 37, 7);
    EXPECT_EQ(sheetOf(bytes, 4), [&] {
        const ModelSheet model = modelSheet(bytes, 4, plain);
        Bytes sheet;
        for (const int index : model.pixels) {
            sheet.push_back(static_cast<std::uint8_t>(index < 0 ? 0 : index));
        }
        return sheet;
    }());
}

TEST(Tiles, APixelEditedInABlockLandsInItsTile) {
    // 4 bits, 4 tiles a row in 2x2 blocks: tile 5 is the top right tile of the second block, cell (3, 0).
    const tiles::Arrangement arrangement{4, 2, 2};
    const Bytes bytes(tiles::tileBytes(4) * 8, 0x00);
    Bytes sheet(32 * 16, 0);
    const std::size_t x = 3 * 8 + 6, y = 2; // pixel (6, 2) of tile 5
    sheet[y * 32 + x] = 0b0010;
    Bytes back(bytes.size());
    tiles::tilesOf(sheet, 4, back, arrangement);
    Bytes expected = bytes;
    expected[5 * 32 + 2 * 2 + 1] = 0x02; // plane 1 of row 2: pixel 6 is bit 1
    EXPECT_EQ(back, expected);
}

TEST(Tiles, ARowOfBlocksThatTheTilesDoNotFillIsDrawnWhole) {
    struct Height {
        std::size_t tiles;
        tiles::Arrangement arrangement;
        std::uint64_t pixels;
    };
    for (const Height& h :
         {Height{0, {}, 0}, Height{1, {}, 8}, Height{16, {}, 8}, Height{17, {}, 16}, Height{1, {16, 2, 2}, 16},
          Height{32, {16, 2, 2}, 16}, Height{33, {16, 2, 2}, 32}, Height{5, {1, 1, 8}, 64}, Height{9, {1, 1, 8}, 128},
          Height{1, {64, 8, 8}, 64}, Height{4097, {64, 8, 8}, 9 * 64}}) { // 512 tiles a row of 8x8 blocks
        EXPECT_EQ(tiles::sheetHeight(h.tiles, h.arrangement), h.pixels)
            << h.tiles << " tiles, " << h.arrangement.tilesPerRow << " a row, " << h.arrangement.blockWidth << "x"
            << h.arrangement.blockHeight;
    }
}

TEST(Tiles, ArrangementsBreakingARuleSayWhichOne) {
    using enum tiles::ArrangementFault;
    struct Rule {
        tiles::Arrangement arrangement;
        tiles::ArrangementFault fault;
    };
    for (const Rule& r :
         {Rule{{1, 1, 1}, None}, Rule{{64, 8, 8}, None}, Rule{{16, 2, 2}, None}, Rule{{24, 8, 1}, None},
          Rule{{6, 3, 2}, None}, Rule{{0, 1, 1}, WidthOutOfRange}, Rule{{65, 1, 1}, WidthOutOfRange},
          Rule{{-1, 1, 1}, WidthOutOfRange}, Rule{{16, 0, 1}, BlockOutOfRange}, Rule{{16, 1, 0}, BlockOutOfRange},
          Rule{{16, 1, 9}, BlockOutOfRange}, Rule{{18, 9, 1}, BlockOutOfRange}, Rule{{16, 3, 2}, NotAMultiple},
          Rule{{4, 8, 1}, NotAMultiple}, Rule{{63, 2, 1}, NotAMultiple}}) {
        EXPECT_EQ(tiles::faultOf(r.arrangement), r.fault)
            << r.arrangement.tilesPerRow << " " << r.arrangement.blockWidth << "x" << r.arrangement.blockHeight;
    }
}

TEST(Tiles, AnUnsoundArrangementLaysNoTile) {
    // 3-tile blocks in rows of 16 would put the sixth block's last two tiles past the row's end.
    const tiles::Arrangement unsound{16, 3, 1};
    const Bytes bytes = samples::randomBytes(tiles::tileBytes(2) * 18, 5);
    Bytes rows(32 * 16, 0xEE);
    tiles::packedSheetOf(bytes, 2, rows, unsound);
    EXPECT_EQ(rows, Bytes(32 * 16, 0xEE));
    Bytes back(bytes.size(), 0xA5);
    tiles::tilesOf(Bytes(128 * 16, 1), 2, back, unsound);
    EXPECT_EQ(back, Bytes(bytes.size(), 0xA5));
    EXPECT_EQ(tiles::sheetHeight(18, unsound), 0u);
    EXPECT_EQ(tiles::sheetHeight(18, tiles::Arrangement{0, 1, 1}), 0u); // and no division by zero
}

TEST(Tiles, OptionValuesAreReadStrictly) {
    using enum tiles::ArrangementFault;
    struct Text {
        std::string_view text;
        tiles::ArrangementFault fault;
        int value = 0; // the width read, when sound
    };
    for (const Text& t :
         {Text{"1", None, 1}, Text{"16", None, 16}, Text{"64", None, 64}, Text{"0", WidthOutOfRange},
          Text{"65", WidthOutOfRange}, Text{"100", WidthOutOfRange}, Text{"99999999999999999999999", WidthOutOfRange},
          Text{"", MalformedWidth}, Text{"+2", MalformedWidth}, Text{"-1", MalformedWidth}, Text{"02", MalformedWidth},
          Text{"00", MalformedWidth}, Text{" 2", MalformedWidth}, Text{"2 ", MalformedWidth},
          Text{"0x10", MalformedWidth}, Text{"1e1", MalformedWidth}, Text{"dez", MalformedWidth},
          Text{std::string_view("8\0", 2), MalformedWidth}}) {
        tiles::Arrangement arrangement{7, 1, 1};
        EXPECT_EQ(tiles::readWidth(t.text, arrangement), t.fault) << '"' << t.text << '"';
        EXPECT_EQ(arrangement, (tiles::Arrangement{t.fault == None ? t.value : 7, 1, 1})) << '"' << t.text << '"';
    }
    struct Block {
        std::string_view text;
        tiles::ArrangementFault fault;
        int across = 0, down = 0; // the block read, when sound
    };
    for (const Block& b :
         {Block{"1x1", None, 1, 1},       Block{"2x2", None, 2, 2},      Block{"1x2", None, 1, 2},
          Block{"8x8", None, 8, 8},       Block{"3x2", None, 3, 2},      Block{"0x1", BlockOutOfRange},
          Block{"1x0", BlockOutOfRange},  Block{"9x1", BlockOutOfRange}, Block{"1x10", BlockOutOfRange},
          Block{"2", MalformedBlock},     Block{"", MalformedBlock},     Block{"x", MalformedBlock},
          Block{"2x", MalformedBlock},    Block{"x2", MalformedBlock},   Block{"0x", MalformedBlock},
          Block{"+2x2", MalformedBlock},  Block{"2x+2", MalformedBlock}, Block{"-1x2", MalformedBlock},
          Block{"02x2", MalformedBlock},  Block{"2x02", MalformedBlock}, Block{"2X2", MalformedBlock},
          Block{"2x2x2", MalformedBlock}, Block{"2 x2", MalformedBlock}, Block{"2x2 ", MalformedBlock},
          Block{"2*2", MalformedBlock},   Block{"9x", MalformedBlock}}) {
        tiles::Arrangement arrangement{16, 5, 6};
        EXPECT_EQ(tiles::readBlock(b.text, arrangement), b.fault) << '"' << b.text << '"';
        const tiles::Arrangement expected =
            b.fault == None ? tiles::Arrangement{16, b.across, b.down} : tiles::Arrangement{16, 5, 6};
        EXPECT_EQ(arrangement, expected) << '"' << b.text << '"';
    }
    // A block is read alone; that it does not divide the width is the whole arrangement's fault.
    tiles::Arrangement arrangement;
    ASSERT_EQ(tiles::readBlock("3x2", arrangement), None);
    EXPECT_EQ(tiles::faultOf(arrangement), NotAMultiple);
}

// --- Tilemaps -------------------------------------------------------------------------------------------------

// A map's 16-bit entries, low byte first.
Bytes mapOf(std::initializer_list<std::uint16_t> entries) {
    Bytes bytes;
    for (const std::uint16_t entry : entries) {
        bytes.push_back(static_cast<std::uint8_t>(entry & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(entry >> 8));
    }
    return bytes;
}

// The checker of a cell with no tile: the darker shade where the 4x4 square's column and row add up to an even
// number.
std::uint16_t markAt(std::uint32_t x, std::uint32_t y) {
    return (x % 8 / 4 + y % 8 / 4) % 2 == 0 ? tiles::markDark : tiles::markLight;
}

// What a canvas pixel holds for a tile's pixel: value in bits 0-7, palette row in 8-10, priority in 11.
std::uint16_t drawn(int value, int row, bool priority) {
    return static_cast<std::uint16_t>(value | row << 8 | (priority ? 1 << 11 : 0));
}

TEST(Tilemaps, EntriesDrawTheirTilesFlippedInTheirRowsAndMarkThoseWithNone) {
    constexpr std::uint16_t flipX = 0x4000, flipY = 0x8000, priority = 0x2000;
    constexpr std::uint32_t start = 2;
    // Three entries a row; the tile file has three whole tiles, numbers 2 to 4 with start 2.
    const Bytes map = [&] {
        Bytes bytes = mapOf({
            2,                              // file tile 0, palette row 0
            3 | 5 << 10 | flipX,            // file tile 1, row 5, mirrored
            4 | 7 << 10 | flipY | priority, // file tile 2, row 7, upside down, in front
            3 | 1 << 10 | flipX | flipY,    // file tile 1 turned half round
            1 | 2 << 10,                    // below the start: no tile
            5,                              // past the file's last whole tile: no tile
            0xFFFF,                         // tile 1023, every bit set: no tile
        });
        bytes.push_back(0x02); // an odd last byte is no entry
        return bytes;
    }();
    struct Expected {
        int tile; // in the file, or -1 for no tile
        int row;
        bool flipX, flipY, priority;
    };
    const std::vector<Expected> cells = {
        {0, 0, false, false, false},  {1, 5, true, false, false},   {2, 7, false, true, true},
        {1, 1, true, true, false},    {-1, 0, false, false, false}, {-1, 0, false, false, false},
        {-1, 0, false, false, false}, {-1, 0, false, false, false}, {-1, 0, false, false, false}};
    for (const int bits : {2, 4, 8}) {
        const Bytes tileFile = samples::randomBytes(tiles::tileBytes(bits) * 3 + 7, static_cast<std::uint32_t>(bits));
        const tiles::MapPicture picture = tiles::mapPictureOf(map, tileFile, bits, 3, start);
        EXPECT_EQ(picture.missing, 3u) << bits << " bits";
        ASSERT_EQ(picture.canvas.width, 24u);
        ASSERT_EQ(picture.canvas.height, 24u);
        ASSERT_EQ(picture.canvas.pixels.size(), 24u * 24u);
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            const Expected& e = cells[cell];
            const auto left = static_cast<std::uint32_t>(cell % 3 * 8), top = static_cast<std::uint32_t>(cell / 3 * 8);
            for (std::uint32_t y = 0; y < 8; ++y) {
                for (std::uint32_t x = 0; x < 8; ++x) {
                    const std::uint16_t expected =
                        e.tile < 0 ? markAt(x, y)
                                   : drawn(modelPixel(tileFile, bits, static_cast<std::size_t>(e.tile),
                                                      static_cast<int>(e.flipX ? 7 - x : x),
                                                      static_cast<int>(e.flipY ? 7 - y : y)),
                                           e.row, e.priority);
                    ASSERT_EQ(picture.canvas.pixels[(top + y) * 24 + left + x], expected)
                        << bits << " bits, cell " << cell << ", pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

TEST(Tilemaps, ThePixelHoldsTheValueAndRowThatAProgramColours) {
    // One entry, 8 bits a pixel, every pixel 0xFF, palette row 6: value, row and priority read back apart.
    const Bytes tile(64, 0xFF);
    const tiles::MapPicture picture = tiles::mapPictureOf(mapOf({6 << 10}), tile, 8, 1);
    ASSERT_EQ(picture.canvas.pixels.size(), 64u);
    for (const std::uint16_t pixel : picture.canvas.pixels) {
        ASSERT_FALSE(tiles::isMark(pixel));
        ASSERT_EQ(tiles::valueOf(pixel), 0xFF);
        ASSERT_EQ(tiles::paletteRowOf(pixel), 6);
        ASSERT_FALSE(tiles::priorityOf(pixel));
    }
    EXPECT_EQ(picture.missing, 0u);
}

TEST(Tilemaps, ThirtyTwoEntriesARowByDefaultAndNoPictureOfNoEntry) {
    const Bytes tile(16, 0);
    Bytes map(33 * 2, 0);
    const tiles::MapPicture picture = tiles::mapPictureOf(map, tile, 2);
    EXPECT_EQ(picture.canvas.width, 256u);
    EXPECT_EQ(picture.canvas.height, 16u);
    EXPECT_EQ(picture.missing, 0u);
    EXPECT_EQ(picture.canvas.pixels[8 * 256 + 8], markAt(8, 8)); // the second row's second cell has no entry
    for (const Bytes& none : {Bytes{}, Bytes{0x01}}) {
        const tiles::MapPicture empty = tiles::mapPictureOf(none, tile, 2);
        EXPECT_EQ(empty.canvas.width * empty.canvas.height, 0u);
        EXPECT_TRUE(empty.canvas.pixels.empty());
    }
    EXPECT_TRUE(tiles::mapPictureOf(map, tile, 2, 0).canvas.pixels.empty());
}

TEST(Tilemaps, StartNumbersTheTilesFromThere) {
    // With start 1000, number 1000 is the file's first tile and 1023 its 24th: 24 whole tiles make it the last.
    const Bytes tileFile = samples::randomBytes(tiles::tileBytes(4) * 24, 3);
    const tiles::MapPicture picture = tiles::mapPictureOf(mapOf({1000, 1023, 999}), tileFile, 4, 3, 1000);
    EXPECT_EQ(picture.missing, 1u);
    EXPECT_EQ(picture.canvas.pixels[8 + 5 * 24 + 2], drawn(modelPixel(tileFile, 4, 23, 2, 5), 0, false));
    EXPECT_EQ(picture.canvas.pixels[3 * 24 + 1], drawn(modelPixel(tileFile, 4, 0, 1, 3), 0, false));
    EXPECT_EQ(picture.canvas.pixels[16], tiles::markDark);
}

TEST(Tilemaps, ATileIsDrawnOnlyWhereItLiesWhollyInTheCanvas) {
    // Drawn at an offset that is no multiple of 8, as the tiles of a 16x16 tile are; nothing else changes.
    tiles::Canvas canvas{20, 13, std::vector<std::uint16_t>(20 * 13, 0x1234)};
    const Bytes tile = samples::randomBytes(32, 11);
    const tiles::MapEntry entry{0, 3, false, true, false};
    ASSERT_TRUE(tiles::drawTile(canvas, 11, 5, tile, 4, entry));
    for (std::uint32_t y = 0; y < 13; ++y) {
        for (std::uint32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 11 && x < 19 && y >= 5;
            const std::uint16_t expected =
                inside ? drawn(modelPixel(tile, 4, 0, static_cast<int>(18 - x), static_cast<int>(y - 5)), 3, false)
                       : 0x1234;
            ASSERT_EQ(canvas.pixels[y * 20 + x], expected) << "(" << x << ", " << y << ")";
        }
    }
    const std::vector<std::uint16_t> before = canvas.pixels;
    for (const auto& [x, y] :
         {std::pair<std::uint32_t, std::uint32_t>{13, 0}, {0, 6}, {0xFFFFFFFF, 0}, {0, 0xFFFFFFF9}}) {
        EXPECT_FALSE(tiles::drawTile(canvas, x, y, tile, 4, entry)) << x << ", " << y;
        EXPECT_FALSE(tiles::drawMark(canvas, x, y)) << x << ", " << y;
    }
    EXPECT_FALSE(tiles::drawTile(canvas, 0, 0, std::span(tile).first(31), 4, entry)); // not a whole tile
    EXPECT_EQ(canvas.pixels, before);
}

} // namespace

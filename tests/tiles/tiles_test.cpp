// The planar tile layout: hand-made tiles with their pixels in the packed sheet, the sheet's arrangement, and the
// way back from a sheet of indices.
#include "support.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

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

} // namespace

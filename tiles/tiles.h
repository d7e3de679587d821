// The console's planar 8x8 tiles of 2, 4 and 8 bits a pixel, laid out as a sheet of pixel indices 16 tiles wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tiles {

// Pixels a tile has across and down.
inline constexpr int tileSide = 8;
// Tiles a sheet row holds, and so the sheet's width in pixels.
inline constexpr int tilesPerRow = 16;
inline constexpr std::uint32_t sheetWidth = tileSide * tilesPerRow;

// The bits a pixel may have: 2, 4 or 8.
constexpr bool isDepth(int bitsPerPixel) {
    return bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

// Bytes of one pair of bit planes in a tile: each of the 8 rows as a byte of the lower plane then a byte of the
// higher, bit 7 the leftmost pixel.
inline constexpr std::size_t planePairBytes = 2 * tileSide;

// Bytes of one tile: its pairs of bit planes, one after the other.
constexpr std::size_t tileBytes(int bitsPerPixel) {
    return planePairBytes * static_cast<std::size_t>(bitsPerPixel / 2);
}

// Whole tiles in `length` bytes; the bytes after the last of them are not drawn.
constexpr std::size_t wholeTiles(std::size_t length, int bitsPerPixel) {
    return length / tileBytes(bitsPerPixel);
}

// The height in pixels of the sheet of `tiles` tiles: its rows of tiles, the last one perhaps not full.
constexpr std::uint64_t sheetHeight(std::size_t tiles) {
    return (std::uint64_t{tiles} + tilesPerRow - 1) / tilesPerRow * tileSide;
}

// The sheet of the whole tiles at the start of `bytes`, tiles in reading order, each pixel's index packed at
// bitsPerPixel bits, the leftmost pixel in a byte's highest bits (as PNG packs pixels): row y of the sheet,
// sheetWidth * bitsPerPixel / 8 bytes, at `out` + y times that, row after row as png::writeIndexed takes them. Only
// the tiles' cells are written: `out` comes zeroed, so the cells after the last tile hold index 0.
void packedSheetOf(std::span<const std::uint8_t> bytes, int bitsPerPixel, std::span<std::uint8_t> out);

// The way back: the bytes of the first `out.size() / tileBytes` tiles of a sheet of indices, one byte a pixel,
// sheetWidth a row, each index below 2^bitsPerPixel; `sheet` holds at least that many tiles' cells.
void tilesOf(std::span<const std::uint8_t> sheet, int bitsPerPixel, std::span<std::uint8_t> out);

// --- Tilemaps -----------------------------------------------------------------------------------------------

// One 16-bit entry of a background's tilemap (little-endian in memory): bits 0-9 the tile number, 10-12 the
// palette row, 13 the priority, 14 a horizontal flip, 15 a vertical flip.
struct MapEntry {
    std::uint16_t tile = 0;
    std::uint8_t paletteRow = 0;
    bool priority = false;
    bool flipX = false;
    bool flipY = false;
};
constexpr MapEntry mapEntryOf(std::uint16_t word) {
    return MapEntry{static_cast<std::uint16_t>(word & 0x3FF), static_cast<std::uint8_t>((word >> 10) & 7),
                    (word & 0x2000) != 0, (word & 0x4000) != 0, (word & 0x8000) != 0};
}
static_assert(mapEntryOf(0xFFFF).tile == 0x3FF && mapEntryOf(0x1C00).paletteRow == 7 && mapEntryOf(0x4000).flipX &&
              mapEntryOf(0x8000).flipY && !mapEntryOf(0x8000).flipX && mapEntryOf(0x2000).priority);

// The 64 pixel indices of one tile (`tile` holds tileBytes(bitsPerPixel) bytes), row by row, each row left to
// right, one byte a pixel.
void pixelsOfTile(std::span<const std::uint8_t> tile, int bitsPerPixel, std::span<std::uint8_t, 64> out);

} // namespace tiles

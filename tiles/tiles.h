// The console's planar 8x8 tiles of 2, 4 and 8 bits a pixel, laid out as a sheet of pixel indices (16 tiles a
// row, or as an arrangement of width and blocks says), and tilemaps drawn with their tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tiles {

// Pixels a tile has across and down.
inline constexpr int tileSide = 8;
// Tiles a sheet row holds by default, and so the default sheet's width in pixels.
inline constexpr int tilesPerRow = 16;
inline constexpr std::uint32_t sheetWidth = tileSide * tilesPerRow;

// --- Arrangements -------------------------------------------------------------------------------------------

// The most tiles a sheet row may hold, and the longest side of a block in tiles.
inline constexpr int maxTilesPerRow = 64;
inline constexpr int maxBlockSide = 8;

// How a sheet lays out its tiles: blocks of blockWidth x blockHeight tiles taken in tile order (the tiles of a
// block in rows, left to right then top to bottom), the blocks laid left to right in rows of the sheet,
// tilesPerRow / blockWidth blocks a row. The default is the plain sheet: 16 tiles a row, blocks of one tile.
struct Arrangement {
    int tilesPerRow = tiles::tilesPerRow; // 1 to maxTilesPerRow, a multiple of blockWidth
    int blockWidth = 1;                   // 1 to maxBlockSide
    int blockHeight = 1;                  // 1 to maxBlockSide
    friend constexpr bool operator==(const Arrangement&, const Arrangement&) = default;
};

// Which rule an arrangement, or the text it was read from, breaks.
enum class ArrangementFault {
    None,
    MalformedWidth,  // the width is not a decimal number without sign or leading zero
    WidthOutOfRange, // tiles a row not 1 to maxTilesPerRow
    MalformedBlock,  // the block is not "LxA", L and A decimal numbers without sign or leading zero
    BlockOutOfRange, // a block side not 1 to maxBlockSide
    NotAMultiple,    // tiles a row not a multiple of the block's width
};

constexpr ArrangementFault faultOf(const Arrangement& arrangement) {
    if (arrangement.tilesPerRow < 1 || arrangement.tilesPerRow > maxTilesPerRow) {
        return ArrangementFault::WidthOutOfRange;
    }
    if (arrangement.blockWidth < 1 || arrangement.blockWidth > maxBlockSide || arrangement.blockHeight < 1 ||
        arrangement.blockHeight > maxBlockSide) {
        return ArrangementFault::BlockOutOfRange;
    }
    return arrangement.tilesPerRow % arrangement.blockWidth == 0 ? ArrangementFault::None
                                                                 : ArrangementFault::NotAMultiple;
}

// Tiles a row read from `text` ("16") into `arrangement.tilesPerRow`, or the fault; `arrangement` is left as it
// was unless None is returned. Only the width is checked: whether the block fits is faultOf's to say once both
// are read.
ArrangementFault readWidth(std::string_view text, Arrangement& arrangement);

// A block read from `text` ("2x2", a lowercase x) into `arrangement.blockWidth` and `blockHeight`, likewise.
ArrangementFault readBlock(std::string_view text, Arrangement& arrangement);

// The sheet's width in pixels.
constexpr std::uint32_t sheetWidthOf(const Arrangement& arrangement) {
    return static_cast<std::uint32_t>(tileSide * arrangement.tilesPerRow);
}

// The height in pixels of the sheet of `tiles` tiles: its rows of blocks, the last one drawn whole even where the
// tiles do not fill it; 0 in an unsound arrangement.
constexpr std::uint64_t sheetHeight(std::size_t tiles, const Arrangement& arrangement = {}) {
    if (faultOf(arrangement) != ArrangementFault::None) {
        return 0;
    }
    const auto rowOfBlocks = static_cast<std::uint64_t>(arrangement.tilesPerRow * arrangement.blockHeight);
    return (std::uint64_t{tiles} + rowOfBlocks - 1) / rowOfBlocks *
           static_cast<std::uint64_t>(arrangement.blockHeight) * tileSide;
}

// Where a tile lies in the sheet, in tiles from the top left; (0, 0) in an arrangement that faultOf finds unsound.
struct Cell {
    std::size_t column = 0;
    std::size_t row = 0;
};
Cell cellOf(std::size_t tile, const Arrangement& arrangement = {});

// The tile whose cell is (column, row): the inverse of cellOf for column below tilesPerRow (0 likewise). A cell
// holds one of a sheet's `tiles` tiles where tileAt is below `tiles`.
std::size_t tileAt(std::size_t column, std::size_t row, const Arrangement& arrangement = {});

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

// The sheet of the whole tiles at the start of `bytes`, each tile in its cell of the arrangement, each pixel's index
// packed at bitsPerPixel bits, the leftmost pixel in a byte's highest bits (as PNG packs pixels): row y of the sheet,
// sheetWidthOf(arrangement) * bitsPerPixel / 8 bytes, at `out` + y times that, row after row as png::writeIndexed
// takes them. Only the tiles' cells are written: `out` comes zeroed, so the cells after the last tile hold index 0.
// Nothing is written in an unsound arrangement.
void packedSheetOf(std::span<const std::uint8_t> bytes, int bitsPerPixel, std::span<std::uint8_t> out,
                   const Arrangement& arrangement = {});

// The way back: the bytes of the first `out.size() / tileBytes` tiles of a sheet of indices, one byte a pixel,
// sheetWidthOf(arrangement) a row, each index below 2^bitsPerPixel; `sheet` holds at least the rows of those
// tiles' cells. Nothing is written in an unsound arrangement.
void tilesOf(std::span<const std::uint8_t> sheet, int bitsPerPixel, std::span<std::uint8_t> out,
             const Arrangement& arrangement = {});

// The same for one row of tiles of the sheet: the bytes of those of the first `out.size() / tileBytes` tiles whose
// cells lie in row `row`, from `band`, that row's 8 rows of indices (sheetWidthOf(arrangement) bytes each). A sheet
// taken a row of tiles at a time, in any order, gives the bytes that tilesOf gives of it whole.
void tilesOfRow(std::span<const std::uint8_t> band, std::size_t row, int bitsPerPixel, std::span<std::uint8_t> out,
                const Arrangement& arrangement = {});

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

// A picture of tilemap cells for a program to colour: each pixel a tile's pixel value with its entry's palette row
// and priority, or a mark where no tile is. A mark is one of two shades, laid as a checker of 4x4 squares in each
// cell, so that a cell without a tile is seen as such in any colours.
struct Canvas {
    std::uint32_t width = 0;           // pixels
    std::uint32_t height = 0;          // pixels
    std::vector<std::uint16_t> pixels; // width * height, rows from the top, each row left to right
};

// A canvas pixel: bits 0-7 the tile's pixel value, 8-10 the palette row, 11 the priority; or, bit 15 set, a mark.
inline constexpr std::uint16_t markDark = 0x8000;
inline constexpr std::uint16_t markLight = 0x8001;
inline constexpr int checkerSide = 4; // pixels of a checker square

constexpr std::uint16_t canvasPixel(std::uint8_t value, const MapEntry& entry) {
    return static_cast<std::uint16_t>(value | (entry.paletteRow & 7) << 8 | (entry.priority ? 0x800 : 0));
}
constexpr bool isMark(std::uint16_t pixel) {
    return (pixel & 0x8000) != 0;
}
constexpr std::uint8_t valueOf(std::uint16_t pixel) {
    return static_cast<std::uint8_t>(pixel & 0xFF);
}
constexpr std::uint8_t paletteRowOf(std::uint16_t pixel) {
    return static_cast<std::uint8_t>(pixel >> 8 & 7);
}
constexpr bool priorityOf(std::uint16_t pixel) {
    return (pixel & 0x800) != 0;
}
static_assert(!isMark(canvasPixel(0xFF, MapEntry{0, 7, true, true, true})) &&
              paletteRowOf(canvasPixel(0xFF, MapEntry{0, 7, false, false, false})) == 7 &&
              valueOf(canvasPixel(0xFF, MapEntry{0, 7, true, false, false})) == 0xFF && isMark(markDark) &&
              isMark(markLight) && !priorityOf(markLight));

// Draws one tile (`tile` holds tileBytes(bitsPerPixel) bytes) with its top left at (x, y) of `canvas`, flipped
// and in the palette row and priority that `entry` says (its tile number is not looked at). False, and nothing
// drawn, where the tile would not lie wholly inside the canvas.
bool drawTile(Canvas& canvas, std::uint32_t x, std::uint32_t y, std::span<const std::uint8_t> tile, int bitsPerPixel,
              const MapEntry& entry);

// Draws the checker of marks in the 8x8 cell whose top left is (x, y), likewise.
bool drawMark(Canvas& canvas, std::uint32_t x, std::uint32_t y);

// The entries a map row has on a screen by default: 256 pixels.
inline constexpr int entriesPerScreenRow = 32;

// A tilemap drawn: its canvas, and the entries that had no tile.
struct MapPicture {
    Canvas canvas;
    std::size_t missing = 0;
};

// The tilemap in `map` (16-bit little-endian entries; an odd last byte is no entry) drawn with the tiles of
// `tileFile` at depth bitsPerPixel: entry i at column i mod entriesPerRow, row i div entriesPerRow, showing tile
// (number - start) of the file. A number below `start`, or past the file's last whole tile, has no tile: its cell
// is marked and counted. The cells of the last row after the last entry are marked too, not counted. The canvas
// is entriesPerRow * 8 pixels wide and 8 a row of entries high; empty for no entry, for entriesPerRow below 1, or
// where a side would not fit in 32 bits.
MapPicture mapPictureOf(std::span<const std::uint8_t> map, std::span<const std::uint8_t> tileFile, int bitsPerPixel,
                        int entriesPerRow = entriesPerScreenRow, std::uint32_t start = 0);

} // namespace tiles

// Planar tiles to a packed sheet and back from a sheet of indices, eight pixels of a plane's byte at a time, each
// tile in the cell its arrangement gives it; and tilemaps drawn tile by tile.
#include "tiles/tiles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace tiles {

namespace {

// For each byte of a bit plane, its 8 bits spread one to a byte in pixel order: the byte of pixel x (bit 7 - x
// of the plane's byte) at the x-th byte in memory.
constexpr std::array<std::uint64_t, 256> spreadBits = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned x = 0; x < 8; ++x) {
            const std::uint64_t bit = (byte >> (7 - x)) & 1;
            const unsigned lane = std::endian::native == std::endian::little ? x : 7 - x;
            table[byte] |= bit << (8 * lane);
        }
    }
    return table;
}();

// Each bit i of a plane's byte moved to bit 2i, or 4i: where the lowest bit of pixel 7 - i's index lies in a
// row packed at 2 or 4 bits a pixel.
constexpr std::array<std::uint32_t, 256> spreadEvery(unsigned step) {
    std::array<std::uint32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            table[byte] |= ((byte >> bit) & 1u) << (step * bit);
        }
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> spreadPairs = spreadEvery(2);
constexpr std::array<std::uint32_t, 256> spreadNibbles = spreadEvery(4);

// The inverse for one plane: bit 0 of each of the 8 bytes of `pixels` (pixel x in bits 8x to 8x + 7) gathered
// into one byte, pixel 0 in bit 7. The multiplier moves bit 8x to bit 63 - x; every other product of the bits and
// the multiplier lands on a bit of its own below bit 56, so nothing carries into the top byte.
constexpr std::uint8_t gatherBits(std::uint64_t pixels) {
    return static_cast<std::uint8_t>((pixels & 0x0101010101010101u) * 0x8040201008040201u >> 56);
}
static_assert(gatherBits(0x0000000000000001u) == 0x80 && gatherBits(0x0100000000000000u) == 0x01 &&
              gatherBits(0x0101010101010101u) == 0xFF && gatherBits(0xFEFEFEFEFEFEFEFEu) == 0);

// Where row `y` of plane `plane` lies in a tile.
constexpr std::size_t planeByte(int plane, int y) {
    return static_cast<std::size_t>(plane / 2) * planePairBytes + static_cast<std::size_t>(y * 2 + plane % 2);
}

// The cells of a sheet's tiles in tile order, stepped without a division per tile: the cell within its block
// first, then the block along its row of blocks. The arrangement only moves where a tile's rows go, so this is
// all that the loops over tiles add to the plain sheet's.
struct CellWalk {
    explicit CellWalk(const Arrangement& arrangement)
        : perRow(static_cast<std::size_t>(arrangement.tilesPerRow)),
          blockWidth(static_cast<std::size_t>(arrangement.blockWidth)),
          blockHeight(static_cast<std::size_t>(arrangement.blockHeight)) {}

    Cell cell() const { return {blockColumn + column, blockRow + row}; }

    void next() {
        if (++column < blockWidth) {
            return;
        }
        column = 0;
        if (++row < blockHeight) {
            return;
        }
        row = 0;
        blockColumn += blockWidth;
        if (blockColumn < perRow) {
            return;
        }
        blockColumn = 0;
        blockRow += blockHeight;
    }

    std::size_t perRow, blockWidth, blockHeight;
    std::size_t column = 0, row = 0;           // the cell within its block
    std::size_t blockColumn = 0, blockRow = 0; // the block's top left cell
};

// A decimal number from 1 to `most` that is all of `text`, written without sign or leading zero.
ArrangementFault readSide(std::string_view text, int most, ArrangementFault malformed, ArrangementFault outOfRange,
                          int& value) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return malformed;
    }
    long long number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return malformed;
        }
        number = std::min<long long>(number * 10 + (c - '0'), most + 1LL); // no overflow on a long run of digits
    }
    if (number < 1 || number > most) {
        return outOfRange;
    }
    value = static_cast<int>(number);
    return ArrangementFault::None;
}

} // namespace

ArrangementFault readWidth(std::string_view text, Arrangement& arrangement) {
    return readSide(text, maxTilesPerRow, ArrangementFault::MalformedWidth, ArrangementFault::WidthOutOfRange,
                    arrangement.tilesPerRow);
}

ArrangementFault readBlock(std::string_view text, Arrangement& arrangement) {
    const std::size_t by = text.find('x');
    if (by == std::string_view::npos) {
        return ArrangementFault::MalformedBlock;
    }
    int width = 0;
    int height = 0;
    // Both sides are read before either is judged in range, so that "2x" is malformed and not out of range.
    const ArrangementFault first = readSide(text.substr(0, by), maxBlockSide, ArrangementFault::MalformedBlock,
                                            ArrangementFault::BlockOutOfRange, width);
    const ArrangementFault second = readSide(text.substr(by + 1), maxBlockSide, ArrangementFault::MalformedBlock,
                                             ArrangementFault::BlockOutOfRange, height);
    if (first == ArrangementFault::MalformedBlock || second == ArrangementFault::MalformedBlock) {
        return ArrangementFault::MalformedBlock;
    }
    if (first != ArrangementFault::None || second != ArrangementFault::None) {
        return ArrangementFault::BlockOutOfRange;
    }
    arrangement.blockWidth = width;
    arrangement.blockHeight = height;
    return ArrangementFault::None;
}

Cell cellOf(std::size_t tile, const Arrangement& arrangement) {
    if (faultOf(arrangement) != ArrangementFault::None) {
        return {};
    }
    const auto blockWidth = static_cast<std::size_t>(arrangement.blockWidth);
    const auto blockHeight = static_cast<std::size_t>(arrangement.blockHeight);
    const std::size_t blocksPerRow = static_cast<std::size_t>(arrangement.tilesPerRow) / blockWidth;
    const std::size_t block = tile / (blockWidth * blockHeight);
    const std::size_t within = tile % (blockWidth * blockHeight);
    return {block % blocksPerRow * blockWidth + within % blockWidth,
            block / blocksPerRow * blockHeight + within / blockWidth};
}

std::size_t tileAt(std::size_t column, std::size_t row, const Arrangement& arrangement) {
    if (faultOf(arrangement) != ArrangementFault::None) {
        return 0;
    }
    const auto blockWidth = static_cast<std::size_t>(arrangement.blockWidth);
    const auto blockHeight = static_cast<std::size_t>(arrangement.blockHeight);
    const std::size_t blocksPerRow = static_cast<std::size_t>(arrangement.tilesPerRow) / blockWidth;
    const std::size_t block = row / blockHeight * blocksPerRow + column / blockWidth;
    return block * blockWidth * blockHeight + row % blockHeight * blockWidth + column % blockWidth;
}

void packedSheetOf(std::span<const std::uint8_t> bytes, int bitsPerPixel, std::span<std::uint8_t> out,
                   const Arrangement& arrangement) {
    const std::size_t pitch = sheetWidthOf(arrangement) * static_cast<std::size_t>(bitsPerPixel) / 8;
    // A block that does not divide the row would put tiles past the row's end.
    const std::size_t tiles =
        faultOf(arrangement) == ArrangementFault::None ? wholeTiles(bytes.size(), bitsPerPixel) : 0;
    const auto tileRowBytes = static_cast<std::size_t>(bitsPerPixel); // 8 pixels of bitsPerPixel bits
    CellWalk walk(arrangement);
    for (std::size_t tile = 0; tile < tiles; ++tile, walk.next()) {
        const std::uint8_t* in = bytes.data() + tile * tileBytes(bitsPerPixel);
        const Cell cell = walk.cell();
        std::uint8_t* first = out.data() + cell.row * tileSide * pitch + cell.column * tileRowBytes;
        for (int y = 0; y < tileSide; ++y) {
            std::uint8_t* row = first + static_cast<std::size_t>(y) * pitch;
            if (bitsPerPixel == 8) {
                std::uint64_t pixels = 0;
                for (int plane = 0; plane < 8; ++plane) {
                    pixels |= spreadBits[in[planeByte(plane, y)]] << plane;
                }
                std::memcpy(row, &pixels, sizeof pixels);
                continue;
            }
            // Pixel x's bits (plane p at bit p of its index) at bits (7 - x) * bitsPerPixel + p, stored from the
            // highest byte.
            std::uint32_t pixels = 0;
            for (int plane = 0; plane < bitsPerPixel; ++plane) {
                const std::uint32_t spread =
                    bitsPerPixel == 2 ? spreadPairs[in[planeByte(plane, y)]] : spreadNibbles[in[planeByte(plane, y)]];
                pixels |= spread << plane;
            }
            for (int i = 0; i < bitsPerPixel; ++i) {
                row[i] = static_cast<std::uint8_t>(pixels >> (8 * (bitsPerPixel - 1 - i)));
            }
        }
    }
}

namespace {

// One tile's bytes from its cell of a sheet of indices, one byte a pixel, `width` a row, from `in` (its top left).
void packTile(const std::uint8_t* in, std::size_t width, int bitsPerPixel, std::uint8_t* bytes) {
    for (int y = 0; y < tileSide; ++y) {
        const std::uint8_t* row = in + static_cast<std::size_t>(y) * width;
        std::uint64_t pixels = 0; // pixel x in bits 8x to 8x + 7
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&pixels, row, sizeof pixels);
        } else {
            for (int x = 0; x < tileSide; ++x) {
                pixels |= std::uint64_t{row[x]} << (8 * x);
            }
        }
        for (int plane = 0; plane < bitsPerPixel; ++plane) {
            bytes[planeByte(plane, y)] = gatherBits(pixels >> plane);
        }
    }
}

} // namespace

void tilesOfRow(std::span<const std::uint8_t> band, std::size_t row, int bitsPerPixel, std::span<std::uint8_t> out,
                const Arrangement& arrangement) {
    if (faultOf(arrangement) != ArrangementFault::None) {
        return;
    }
    const std::size_t tiles = out.size() / tileBytes(bitsPerPixel);
    const std::size_t width = sheetWidthOf(arrangement);
    for (std::size_t column = 0; column < static_cast<std::size_t>(arrangement.tilesPerRow); ++column) {
        const std::size_t tile = tileAt(column, row, arrangement);
        if (tile < tiles) {
            packTile(band.data() + column * tileSide, width, bitsPerPixel, out.data() + tile * tileBytes(bitsPerPixel));
        }
    }
}

void tilesOf(std::span<const std::uint8_t> sheet, int bitsPerPixel, std::span<std::uint8_t> out,
             const Arrangement& arrangement) {
    // A row of tiles at a time; the rows past the sheet's hold no cell of these tiles.
    const std::size_t band = std::size_t{sheetWidthOf(arrangement)} * tileSide;
    const std::uint64_t rows = sheetHeight(out.size() / tileBytes(bitsPerPixel), arrangement) / tileSide;
    for (std::size_t row = 0; row < rows && (row + 1) * band <= sheet.size(); ++row) {
        tilesOfRow(sheet.subspan(row * band, band), row, bitsPerPixel, out, arrangement);
    }
}

void pixelsOfTile(std::span<const std::uint8_t> tile, int bitsPerPixel, std::span<std::uint8_t, 64> out) {
    // A row's 8 pixels at once: plane p's byte spread one bit to a pixel's byte, moved to bit p of each.
    for (int y = 0; y < tileSide; ++y) {
        std::uint64_t pixels = 0;
        for (int plane = 0; plane < bitsPerPixel; ++plane) {
            pixels |= spreadBits[tile[planeByte(plane, y)]] << plane;
        }
        std::memcpy(out.data() + y * tileSide, &pixels, sizeof pixels);
    }
}

namespace {

constexpr std::uint32_t side = tileSide;

bool cellFits(const Canvas& canvas, std::uint32_t x, std::uint32_t y) {
    return x <= canvas.width && canvas.width - x >= side && y <= canvas.height && canvas.height - y >= side &&
           canvas.pixels.size() == std::size_t{canvas.width} * canvas.height;
}

} // namespace

bool drawTile(Canvas& canvas, std::uint32_t x, std::uint32_t y, std::span<const std::uint8_t> tile, int bitsPerPixel,
              const MapEntry& entry) {
    if (!cellFits(canvas, x, y) || !isDepth(bitsPerPixel) || tile.size() < tileBytes(bitsPerPixel)) {
        return false;
    }
    std::array<std::uint8_t, 64> pixels{};
    pixelsOfTile(tile, bitsPerPixel, pixels);
    for (std::uint32_t row = 0; row < side; ++row) {
        const std::uint32_t from = entry.flipY ? side - 1 - row : row;
        std::uint16_t* out = canvas.pixels.data() + std::size_t{y + row} * canvas.width + x;
        for (std::uint32_t column = 0; column < side; ++column) {
            const std::uint32_t fromColumn = entry.flipX ? side - 1 - column : column;
            out[column] = canvasPixel(pixels[from * side + fromColumn], entry);
        }
    }
    return true;
}

bool drawMark(Canvas& canvas, std::uint32_t x, std::uint32_t y) {
    if (!cellFits(canvas, x, y)) {
        return false;
    }
    for (std::uint32_t row = 0; row < side; ++row) {
        std::uint16_t* out = canvas.pixels.data() + std::size_t{y + row} * canvas.width + x;
        for (std::uint32_t column = 0; column < side; ++column) {
            out[column] = (row / checkerSide + column / checkerSide) % 2 == 0 ? markDark : markLight;
        }
    }
    return true;
}

MapPicture mapPictureOf(std::span<const std::uint8_t> map, std::span<const std::uint8_t> tileFile, int bitsPerPixel,
                        int entriesPerRow, std::uint32_t start) {
    MapPicture picture;
    const std::size_t entries = map.size() / 2;
    if (entries == 0 || entriesPerRow < 1 || !isDepth(bitsPerPixel)) {
        return picture;
    }
    const auto perRow = static_cast<std::size_t>(entriesPerRow);
    const std::size_t rows = (entries + perRow - 1) / perRow;
    if (perRow > std::numeric_limits<std::uint32_t>::max() / side ||
        rows > std::numeric_limits<std::uint32_t>::max() / side) {
        return picture; // no canvas's side counts that many pixels
    }
    const std::size_t tiles = wholeTiles(tileFile.size(), bitsPerPixel);
    picture.canvas.width = static_cast<std::uint32_t>(perRow * side);
    picture.canvas.height = static_cast<std::uint32_t>(rows * side);
    picture.canvas.pixels.assign(std::size_t{picture.canvas.width} * picture.canvas.height, markDark);
    for (std::size_t i = 0; i < rows * perRow; ++i) {
        const auto x = static_cast<std::uint32_t>(i % perRow * side);
        const auto y = static_cast<std::uint32_t>(i / perRow * side);
        if (i >= entries) {
            drawMark(picture.canvas, x, y);
            continue;
        }
        const MapEntry entry = mapEntryOf(static_cast<std::uint16_t>(map[2 * i] | map[2 * i + 1] << 8));
        if (entry.tile < start || entry.tile - start >= tiles) {
            drawMark(picture.canvas, x, y);
            ++picture.missing;
            continue;
        }
        drawTile(picture.canvas, x, y, tileFile.subspan((entry.tile - start) * tileBytes(bitsPerPixel)), bitsPerPixel,
                 entry);
    }
    return picture;
}

} // namespace tiles

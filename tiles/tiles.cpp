// Planar tiles to a packed sheet and back from a sheet of indices, eight pixels of a plane's byte at a time.
#include "tiles/tiles.h"

#include <array>
#include <bit>
#include <cstring>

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

} // namespace

void packedSheetOf(std::span<const std::uint8_t> bytes, int bitsPerPixel, std::span<std::uint8_t> out) {
    const std::size_t pitch = sheetWidth * static_cast<std::size_t>(bitsPerPixel) / 8;
    const std::size_t tiles = wholeTiles(bytes.size(), bitsPerPixel);
    const auto tileRowBytes = static_cast<std::size_t>(bitsPerPixel); // 8 pixels of bitsPerPixel bits
    for (std::size_t tile = 0; tile < tiles; ++tile) {
        const std::uint8_t* in = bytes.data() + tile * tileBytes(bitsPerPixel);
        std::uint8_t* first = out.data() + tile / tilesPerRow * tileSide * pitch + tile % tilesPerRow * tileRowBytes;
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

void tilesOf(std::span<const std::uint8_t> sheet, int bitsPerPixel, std::span<std::uint8_t> out) {
    const std::size_t tiles = out.size() / tileBytes(bitsPerPixel);
    for (std::size_t tile = 0; tile < tiles; ++tile) {
        const std::uint8_t* in =
            sheet.data() + tile / tilesPerRow * sheetWidth * tileSide + tile % tilesPerRow * tileSide;
        std::uint8_t* bytes = out.data() + tile * tileBytes(bitsPerPixel);
        for (int y = 0; y < tileSide; ++y) {
            const std::uint8_t* row = in + static_cast<std::size_t>(y) * sheetWidth;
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
}

void pixelsOfTile(std::span<const std::uint8_t> tile, int bitsPerPixel, std::span<std::uint8_t, 64> out) {
    for (int y = 0; y < tileSide; ++y) {
        for (int x = 0; x < tileSide; ++x) {
            unsigned index = 0;
            for (int plane = 0; plane < bitsPerPixel; ++plane) {
                index |= (static_cast<unsigned>(tile[planeByte(plane, y)] >> (7 - x)) & 1u) << plane;
            }
            out[static_cast<std::size_t>(y * tileSide + x)] = static_cast<std::uint8_t>(index);
        }
    }
}

} // namespace tiles

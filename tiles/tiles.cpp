// Planar tiles to a sheet of indices and back, eight pixels of a plane's byte at a time.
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

// Where row `y` of plane `plane` lies in a tile.
constexpr std::size_t planeByte(int plane, int y) {
    return static_cast<std::size_t>(plane / 2 * 16 + y * 2 + plane % 2);
}

} // namespace

std::vector<std::uint8_t> sheetOf(std::span<const std::uint8_t> bytes, int bitsPerPixel) {
    const std::size_t tiles = wholeTiles(bytes.size(), bitsPerPixel);
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(sheetWidth * sheetHeight(tiles)), 0);
    for (std::size_t tile = 0; tile < tiles; ++tile) {
        const std::uint8_t* in = bytes.data() + tile * tileBytes(bitsPerPixel);
        std::uint8_t* out = sheet.data() + tile / tilesPerRow * sheetWidth * tileSide + tile % tilesPerRow * tileSide;
        for (int y = 0; y < tileSide; ++y) {
            std::uint64_t pixels = 0;
            for (int plane = 0; plane < bitsPerPixel; ++plane) {
                pixels |= spreadBits[in[planeByte(plane, y)]] << plane;
            }
            std::memcpy(out + static_cast<std::size_t>(y) * sheetWidth, &pixels, sizeof pixels);
        }
    }
    return sheet;
}

void tilesOf(std::span<const std::uint8_t> sheet, int bitsPerPixel, std::span<std::uint8_t> out) {
    const std::size_t tiles = out.size() / tileBytes(bitsPerPixel);
    for (std::size_t tile = 0; tile < tiles; ++tile) {
        const std::uint8_t* in =
            sheet.data() + tile / tilesPerRow * sheetWidth * tileSide + tile % tilesPerRow * tileSide;
        std::uint8_t* bytes = out.data() + tile * tileBytes(bitsPerPixel);
        for (int y = 0; y < tileSide; ++y) {
            const std::uint8_t* row = in + static_cast<std::size_t>(y) * sheetWidth;
            for (int plane = 0; plane < bitsPerPixel; ++plane) {
                unsigned byte = 0;
                for (int x = 0; x < tileSide; ++x) {
                    byte |= ((row[x] >> plane) & 1u) << (7 - x);
                }
                bytes[planeByte(plane, y)] = static_cast<std::uint8_t>(byte);
            }
        }
    }
}

} // namespace tiles

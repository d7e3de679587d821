// Each background's whole map drawn with its tiles, flips and palette rows, as indices into the 256 colours.
#include "screen/screen.h"
#include "screen/video.h"
#include "tiles/tiles.h"

#include <array>
#include <cstring>
#include <vector>

namespace screen {

namespace {

// A row of 8 pixels of a byte each, the other way round: the bytes' order in memory reversed.
constexpr std::uint64_t reversedBytes(std::uint64_t row) {
    row = (row & 0x00FF00FF00FF00FFu) << 8 | (row >> 8 & 0x00FF00FF00FF00FFu);
    row = (row & 0x0000FFFF0000FFFFu) << 16 | (row >> 16 & 0x0000FFFF0000FFFFu);
    return row << 32 | row >> 32;
}
static_assert(reversedBytes(0x0102030405060708u) == 0x0807060504030201u);

Layer tiledLayer(const savestate::Video& video, int background) {
    const savestate::Background& registers = video.backgrounds[static_cast<std::size_t>(background)];
    const int depth = bitsPerPixel(video.mode, background);
    const std::size_t size = tiles::tileBytes(depth);
    const MapGrid grid(video.mode, registers);
    const std::uint32_t side = tiles::tileSide;
    const std::uint32_t entryWidth = grid.piecesAcross * side;
    const std::uint32_t entryHeight = grid.piecesDown * side;

    Layer layer;
    layer.background = background;
    layer.bitsPerPixel = depth;
    layer.width = grid.entriesAcross * entryWidth;
    layer.height = grid.entriesDown * entryHeight;
    layer.indices.assign(std::size_t{layer.width} * layer.height, 0);
    layer.scrollX = registers.scrollX;
    layer.scrollY = registers.scrollY;
    const std::uint32_t rows = depth == 8 ? 1 : 8;
    for (std::uint32_t row = 0; row < rows; ++row) {
        layer.transparent[rowStart(video.mode, background, depth, row)] = true;
    }

    // Each tile's pixel values, made the first time an entry shows it: a map shows a few tiles many times.
    std::vector<std::array<std::uint8_t, 64>> pixelsOf(tilesReached);
    std::vector<bool> made(tilesReached, false);
    const auto pixelsOfPiece = [&](std::uint32_t piece) -> const std::array<std::uint8_t, 64>& {
        if (!made[piece]) {
            const std::uint32_t address = tileAddress(registers, depth, piece);
            tiles::pixelsOfTile(std::span(video.memory).subspan(address, size), depth, pixelsOf[piece]);
            made[piece] = true;
        }
        return pixelsOf[piece];
    };
    for (std::uint32_t y = 0; y < grid.entriesDown; ++y) {
        for (std::uint32_t x = 0; x < grid.entriesAcross; ++x) {
            const tiles::MapEntry entry = tiles::mapEntryOf(mapWord(video, grid.entryAddress(registers, x, y)));
            const std::uint32_t first = rowStart(video.mode, background, depth, entry.paletteRow);
            // The big tile is flipped as a whole: its pieces trade places as well as their pixels.
            for (std::uint32_t down = 0; down < grid.piecesDown; ++down) {
                for (std::uint32_t across = 0; across < grid.piecesAcross; ++across) {
                    const std::array<std::uint8_t, 64>& pixels = pixelsOfPiece(pieceOf(entry.tile, across, down));
                    const std::uint32_t left =
                        x * entryWidth + (entry.flipX ? grid.piecesAcross - 1 - across : across) * side;
                    const std::uint32_t top =
                        y * entryHeight + (entry.flipY ? grid.piecesDown - 1 - down : down) * side;
                    // A row of the tile's 8 pixels at once: each value and the row's first colour stay below 256
                    // together, so one addition to the 8 bytes adds it to each without a carry between them.
                    const std::uint64_t offset = std::uint64_t{first} * 0x0101010101010101u;
                    for (std::uint32_t py = 0; py < side; ++py) {
                        const std::uint32_t outY = top + (entry.flipY ? side - 1 - py : py);
                        std::uint64_t row = 0;
                        std::memcpy(&row, pixels.data() + py * side, sizeof row);
                        row = (entry.flipX ? reversedBytes(row) : row) + offset;
                        std::memcpy(layer.indices.data() + std::size_t{outY} * layer.width + left, &row, sizeof row);
                    }
                }
            }
        }
    }
    return layer;
}

// The rotating background: a 128x128 map of one byte an entry in the even bytes of the first half of video
// memory, and 256 tiles of one byte a pixel (8x8, row by row) in its odd bytes; no flips, no palette rows.
Layer rotatingLayer(const savestate::Video& video) {
    const savestate::Background& registers = video.backgrounds[0];
    Layer layer;
    layer.background = 0;
    layer.bitsPerPixel = 8;
    layer.width = rotationSide;
    layer.height = rotationSide;
    layer.indices.assign(std::size_t{rotationSide} * rotationSide, 0);
    layer.scrollX = registers.scrollX;
    layer.scrollY = registers.scrollY;
    layer.transparent[0] = true;
    const std::uint32_t side = tiles::tileSide;
    for (std::uint32_t y = 0; y < rotationSide; ++y) {
        for (std::uint32_t x = 0; x < rotationSide; ++x) {
            const std::uint32_t tile = video.memory[2 * (y / side * rotationMapSide + x / side)];
            layer.indices[std::size_t{y} * rotationSide + x] =
                video.memory[2 * (tile * side * side + y % side * side + x % side) + 1];
        }
    }
    return layer;
}

} // namespace

int layerCount(const savestate::Video& video) {
    if (video.memory.size() != savestate::videoMemoryBytes) {
        return 0;
    }
    return video.mode == rotationMode ? 1 : backgroundsOf(video.mode);
}

Layer layerOf(const savestate::Video& video, int layer) {
    return video.mode == rotationMode ? rotatingLayer(video) : tiledLayer(video, layer);
}

std::vector<Layer> layersOf(const savestate::Video& video) {
    std::vector<Layer> layers;
    for (int layer = 0; layer < layerCount(video); ++layer) {
        layers.push_back(layerOf(video, layer));
    }
    return layers;
}

} // namespace screen

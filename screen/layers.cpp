// Each background's whole map drawn with its tiles, flips and palette rows, as indices into the 256 colours.
#include "screen/screen.h"
#include "screen/video.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <cstring>

namespace screen {

namespace {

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

    std::array<std::uint8_t, 64> pixels{};
    for (std::uint32_t y = 0; y < grid.entriesDown; ++y) {
        for (std::uint32_t x = 0; x < grid.entriesAcross; ++x) {
            const tiles::MapEntry entry = tiles::mapEntryOf(mapWord(video, grid.entryAddress(registers, x, y)));
            const std::uint32_t first = rowStart(video.mode, background, depth, entry.paletteRow);
            // The big tile is flipped as a whole: its pieces trade places as well as their pixels.
            for (std::uint32_t down = 0; down < grid.piecesDown; ++down) {
                for (std::uint32_t across = 0; across < grid.piecesAcross; ++across) {
                    const std::uint32_t address = tileAddress(registers, depth, pieceOf(entry.tile, across, down));
                    tiles::pixelsOfTile(std::span(video.memory).subspan(address, size), depth, pixels);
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
                        row += offset;
                        std::uint8_t* out = layer.indices.data() + std::size_t{outY} * layer.width + left;
                        std::memcpy(out, &row, sizeof row);
                        if (entry.flipX) {
                            std::reverse(out, out + side);
                        }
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

std::vector<Layer> layersOf(const savestate::Video& video) {
    std::vector<Layer> layers;
    if (video.memory.size() != savestate::videoMemoryBytes || backgroundsOf(video.mode) == 0) {
        return layers;
    }
    if (video.mode == rotationMode) {
        layers.push_back(rotatingLayer(video));
        return layers;
    }
    for (int background = 0; background < backgroundsOf(video.mode); ++background) {
        layers.push_back(tiledLayer(video, background));
    }
    return layers;
}

} // namespace screen

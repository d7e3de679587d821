// The shared arithmetic of video memory for the library's sources: wrapping addresses, map entries' places,
// tile addresses. Not part of the library's header.
#pragma once

#include "screen/screen.h"
#include "tiles/tiles.h"

#include <algorithm>

namespace screen {

// An address or a difference of addresses taken within video memory, which wraps at its end.
constexpr std::uint32_t wrapped(std::uint32_t address) {
    return address % savestate::videoMemoryBytes;
}

// The 16-bit map word at `address`, low byte first.
inline std::uint16_t mapWord(const savestate::Video& video, std::uint32_t address) {
    return static_cast<std::uint16_t>(video.memory[wrapped(address)] | video.memory[wrapped(address + 1)] << 8);
}

// Where tile number `tile` of a background at `depth` bits a pixel starts.
inline std::uint32_t tileAddress(const savestate::Background& registers, int depth, std::uint32_t tile) {
    return wrapped(registers.tileAddress + tile * static_cast<std::uint32_t>(tiles::tileBytes(depth)));
}

// The 8x8 tile `across` and `down` within a big tile whose first is `tile`: the console's tiles n, n + 1 on top
// and n + 16, n + 17 below, the number wrapping within the 10 bits of an entry.
constexpr std::uint32_t pieceOf(std::uint32_t tile, std::uint32_t across, std::uint32_t down) {
    return (tile + across + 16 * down) % tilesReached;
}

// A background's map as a grid of entries, and its entries' tiles as grids of 8x8 pieces.
struct MapGrid {
    std::uint32_t entriesAcross;
    std::uint32_t entriesDown;
    std::uint32_t piecesAcross;
    std::uint32_t piecesDown;

    MapGrid(int mode, const savestate::Background& registers)
        : entriesAcross(registers.wideMap ? 2 * screenSide : screenSide),
          entriesDown(registers.tallMap ? 2 * screenSide : screenSide),
          piecesAcross(tileWidth(mode, registers.bigTiles) / tiles::tileSide),
          piecesDown(tileHeight(registers.bigTiles) / tiles::tileSide) {}

    // Where the entry at column `x` and row `y` lies: the map's 32x32 screens follow one another in memory, left
    // to right and then top to bottom (screen 1 is to the right of screen 0 in a wide map, below it in a tall
    // one).
    std::uint32_t entryAddress(const savestate::Background& registers, std::uint32_t x, std::uint32_t y) const {
        const std::uint32_t screen = x / screenSide + y / screenSide * (entriesAcross / screenSide);
        return wrapped(registers.mapAddress + screen * screenBytes +
                       ((y % screenSide) * screenSide + x % screenSide) * 2);
    }
};

} // namespace screen

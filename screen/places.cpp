// What the background registers put at a place of video memory, and the palette rows their maps give it.
#include "screen/screen.h"
#include "screen/video.h"
#include "tiles/tiles.h"

namespace screen {

std::vector<Use> usesOf(const savestate::Video& video, std::uint32_t address, std::size_t length) {
    std::vector<Use> uses;
    if (video.memory.size() != savestate::videoMemoryBytes || video.mode == rotationMode) {
        return uses;
    }
    for (int background = 0; background < backgroundsOf(video.mode); ++background) {
        const savestate::Background& registers = video.backgrounds[static_cast<std::size_t>(background)];
        const int depth = bitsPerPixel(video.mode, background);
        const std::uint32_t size = static_cast<std::uint32_t>(tiles::tileBytes(depth));

        const std::uint32_t intoTiles = wrapped(address - registers.tileAddress);
        const std::uint32_t beforeTiles = wrapped(registers.tileAddress - address);
        if (intoTiles % size == 0 && intoTiles / size < tilesReached) {
            uses.push_back(Use{background, false, depth, static_cast<std::int32_t>(intoTiles / size), 0});
        } else if (beforeTiles < length && beforeTiles % size == 0) {
            uses.push_back(Use{background, false, depth, -static_cast<std::int32_t>(beforeTiles / size), 0});
        }

        const std::uint32_t mapLength = mapScreens(registers) * screenBytes;
        const std::uint32_t intoMap = wrapped(address - registers.mapAddress);
        if (intoMap < mapLength) {
            uses.push_back(Use{background, true, depth, 0, intoMap});
        } else if (wrapped(registers.mapAddress - address) < length) {
            uses.push_back(Use{background, true, depth, 0, 0});
        }
    }
    return uses;
}

std::optional<int> mostUsedRow(const savestate::Video& video, int background, std::uint32_t address,
                               std::size_t length) {
    const int depth = bitsPerPixel(video.mode, background);
    if (video.memory.size() != savestate::videoMemoryBytes || depth == 0 || video.mode == rotationMode) {
        return std::nullopt;
    }
    const savestate::Background& registers = video.backgrounds[static_cast<std::size_t>(background)];
    const MapGrid grid(video.mode, registers);
    std::array<std::size_t, 8> counts{};
    for (std::uint32_t y = 0; y < grid.entriesDown; ++y) {
        for (std::uint32_t x = 0; x < grid.entriesAcross; ++x) {
            const tiles::MapEntry entry = tiles::mapEntryOf(mapWord(video, grid.entryAddress(registers, x, y)));
            for (std::uint32_t down = 0; down < grid.piecesDown; ++down) {
                for (std::uint32_t across = 0; across < grid.piecesAcross; ++across) {
                    const std::uint32_t tile = tileAddress(registers, depth, pieceOf(entry.tile, across, down));
                    if (wrapped(tile - address) < length) {
                        ++counts[entry.paletteRow];
                    }
                }
            }
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    if (*most == 0) {
        return std::nullopt;
    }
    return static_cast<int>(most - counts.begin());
}

} // namespace screen

// What a state's picture holds: the backgrounds of its BG mode, where graphics lie in its video memory, what the
// registers put at a place, and each background's whole map drawn as colour indices. Computes and returns.
#pragma once

#include "savestate/savestate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace screen {

// --- The BG modes ------------------------------------------------------------------------------------------
// Backgrounds are numbered 0 to 3 here (BG1 to BG4 on the console).

inline constexpr int modeCount = 8;
inline constexpr int backgroundCount = 4;
// The BG mode whose one background is the rotating 128x128 map of its own format.
inline constexpr int rotationMode = 7;
// Tile numbers a map entry reaches: 10 bits.
inline constexpr std::uint32_t tilesReached = 1024;
// Entries a map screen has across and down, and its bytes (two an entry).
inline constexpr std::uint32_t screenSide = 32;
inline constexpr std::uint32_t screenBytes = screenSide * screenSide * 2;
// Entries across and down of the rotating background's map, and its pixels across and down.
inline constexpr std::uint32_t rotationMapSide = 128;
inline constexpr std::uint32_t rotationSide = rotationMapSide * 8;

// The bits a pixel of `background` has in `mode`: 2, 4 or 8, or 0 when the mode has no such background.
constexpr int bitsPerPixel(int mode, int background) {
    constexpr std::array<std::array<int, backgroundCount>, modeCount> depths{{
        {2, 2, 2, 2}, // 0
        {4, 4, 2, 0}, // 1
        {4, 4, 0, 0}, // 2: the third background's map holds offsets per tile, not a picture
        {8, 4, 0, 0}, // 3
        {8, 2, 0, 0}, // 4: as mode 2
        {4, 2, 0, 0}, // 5: tiles 16 pixels wide
        {4, 0, 0, 0}, // 6: as mode 5, offsets per tile as mode 2
        {8, 0, 0, 0}, // 7: the rotating background
    }};
    if (mode < 0 || mode >= modeCount || background < 0 || background >= backgroundCount) {
        return 0;
    }
    return depths[static_cast<std::size_t>(mode)][static_cast<std::size_t>(background)];
}

// How many backgrounds `mode` has: they are backgrounds 0 to that count less one.
constexpr int backgroundsOf(int mode) {
    int count = 0;
    while (count < backgroundCount && bitsPerPixel(mode, count) != 0) {
        ++count;
    }
    return count;
}

// Colours a palette row holds at a depth: 4, 16, or the whole 256 at 8 bits.
constexpr std::uint32_t rowColours(int bitsPerPixel) {
    return std::uint32_t{1} << bitsPerPixel;
}

// The first colour of `background`'s palette rows in `mode`: mode 0 gives each background 32 colours of its
// own (8 rows of 4), every other mode starts all rows at colour 0.
constexpr std::uint32_t paletteStart(int mode, int background) {
    return mode == 0 ? static_cast<std::uint32_t>(background) * 8 * rowColours(2) : 0;
}

// The first colour of palette row `row` of a background at `bitsPerPixel`: 8 bits a pixel take the whole 256 in
// one row, whatever row an entry names.
constexpr std::uint32_t rowStart(int mode, int background, int bitsPerPixel, std::uint32_t row) {
    return paletteStart(mode, background) + (bitsPerPixel == 8 ? 0 : row * rowColours(bitsPerPixel));
}

// Pixels across and down of one map entry's tile: 8, or 16 with the register's big tiles; in modes 5 and 6
// always 16 across.
constexpr std::uint32_t tileWidth(int mode, bool bigTiles) {
    return bigTiles || mode == 5 || mode == 6 ? 16 : 8;
}
constexpr std::uint32_t tileHeight(bool bigTiles) {
    return bigTiles ? 16 : 8;
}

// Map screens of a background: 1, 2 (wide or tall) or 4.
constexpr std::uint32_t mapScreens(const savestate::Background& background) {
    return (background.wideMap ? 2u : 1u) * (background.tallMap ? 2u : 1u);
}

// --- Graphics in video memory ------------------------------------------------------------------------------

enum class Share { None, Part, Whole };

// Where one graphic lies in video memory, at the depth its match is reported at.
struct Found {
    Share share = Share::None;
    int bitsPerPixel = 0;       // the depth of the tiles matched; 0 when not found
    std::uint32_t address = 0;  // byte address of the first tile found
    std::size_t firstTile = 0;  // the graphic's tile that lies there (0 for a whole match)
    std::size_t tilesFound = 0; // tiles of the graphic lying one after the other from there
    std::size_t tileCount = 0;  // the graphic's whole tiles at that depth
    std::size_t blankTiles = 0; // of tilesFound, those all of colour 0
    friend bool operator==(const Found&, const Found&) = default;
};

// Non-blank tiles a run must hold to be reported as a part of a graphic.
inline constexpr std::size_t partTilesAtLeast = 4;

// The most threads that the search shares the graphics out among: more gain little on 184 graphics.
inline constexpr unsigned mostSearchThreads = 4;

// For each graphic, in order, where its tiles lie in `video.memory` (at 16-byte-aligned addresses). Tiles all of
// colour 0 (all zero bytes) stand for any tile there and count for nothing. See screen/search.cpp for the rules.
// The graphics are shared out among `threads` threads (1 to mostSearchThreads; fewer where the system gives fewer),
// with the same results on any number.
std::vector<Found> findGraphics(const savestate::Video& video, std::span<const std::span<const std::uint8_t>> graphics,
                                unsigned threads = 1);

// The same search with the graphics given one at a time, as they are read: helper threads look for each graphic
// given while the caller reads the next, and the caller joins them in results(). Its results are findGraphics's.
class GraphicSearch {
public:
    // For graphics numbered 0 to `graphics` less one, on `threads` threads in all (1 to mostSearchThreads; fewer
    // where the system gives fewer): the helpers start now, the caller's thread is the last, in results().
    // `video` stays as it is until the search ends.
    GraphicSearch(const savestate::Video& video, std::size_t graphics, unsigned threads = 1);
    // A search that ends unfinished drops the graphics not yet taken up and waits for its helpers.
    ~GraphicSearch();
    GraphicSearch(const GraphicSearch&) = delete;
    GraphicSearch& operator=(const GraphicSearch&) = delete;

    // Looks for graphic `number` (each number at most once; others are ignored), whose bytes stay where they are
    // until the search ends.
    void add(std::size_t number, std::span<const std::uint8_t> graphic);
    // Where each graphic lies, by number (share None for a number never given), once every graphic given is
    // looked for; called once. Memory that ran out on a helper is thrown here.
    std::vector<Found> results();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// --- What the registers put at a place ---------------------------------------------------------------------

struct Use {
    int background = 0;
    bool map = false;         // its map, not its tiles
    int bitsPerPixel = 0;     // the background's depth in the state's mode
    std::int32_t tile = 0;    // tiles: the tile number at `address` (negative: the place starts before tile 0)
    std::uint32_t offset = 0; // map: bytes into the map at which the place starts (0 when it starts before)
};

// The backgrounds of the state's mode whose tiles or map overlap the `length` bytes from `address`. Tiles: the
// 1024 tiles from the background's tile address, wrapping at the end of video memory as the console does, and
// only when `address` lies on one of its tiles' first bytes or before its tile 0; maps: their screens. The
// rotating background is not reported (its tiles and map share bytes in a format of their own).
std::vector<Use> usesOf(const savestate::Video& video, std::uint32_t address, std::size_t length);

// The palette row most used by `background`'s map entries whose tiles lie in the `length` bytes from `address`
// (counting each 8x8 tile of a big tile), the lowest row on a tie; none when no entry points there.
std::optional<int> mostUsedRow(const savestate::Video& video, int background, std::uint32_t address,
                               std::size_t length);

// --- The layers --------------------------------------------------------------------------------------------

// One background's whole map drawn with its tiles, as indices into the state's 256 colours. A tile's pixel value
// 0 shows what lies below: its index is paletteStart plus a multiple of rowColours(bitsPerPixel), and no other
// pixel's is, so `transparent` says it per colour.
struct Layer {
    int background = 0;
    int bitsPerPixel = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices; // width * height, row by row
    std::array<bool, savestate::colourCount> transparent{};
    std::uint16_t scrollX = 0; // the register's offsets, not applied
    std::uint16_t scrollY = 0;
};

// The layers of every background of the state's mode, in order; none when the state holds no video memory.
std::vector<Layer> layersOf(const savestate::Video& video);
// How many layersOf gives, and one of them alone (`layer` from 0 to that count less one).
int layerCount(const savestate::Video& video);
Layer layerOf(const savestate::Video& video, int layer);

} // namespace screen

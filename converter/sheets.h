// A graphic file as an indexed PNG of greys, and such a PNG back as the graphic file's bytes: computed here,
// printed and written by the run.
#pragma once

#include "png/png.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sheets {

// The tEXt keyword of the chunk that records what the trip back needs: "bpp=B bytes=N".
inline constexpr const char* textKeyword = "conversor";
// How the text of that chunk starts in the picture of a save state's layer ("camada=BG1 modo=1 bpp=4"): it shows a
// screen, not a graphic file, so no graphic file comes back from it.
inline constexpr const char* layerRecord = "camada=";

// Index i of a sheet of `bitsPerPixel` bits is the grey round(255 * i / (2^bitsPerPixel - 1)): black to white in
// equal steps. 255 is a multiple of 3 and of 15, so for 2, 4 and 8 bits the steps are whole.
constexpr int greyStep(int bitsPerPixel) {
    return 255 / ((1 << bitsPerPixel) - 1);
}
constexpr std::uint8_t greyLevel(int bitsPerPixel, int index) {
    return static_cast<std::uint8_t>(index * greyStep(bitsPerPixel));
}
static_assert(greyLevel(2, 1) == 85 && greyLevel(4, 1) == 17 && greyLevel(4, 15) == 255 && greyLevel(8, 255) == 255);

// The PNG of the whole tiles of a graphic file, with its text chunk; nothing when the file holds no whole tile, or
// when no PNG can hold its sheet (see png::writeIndexed).
std::optional<std::vector<std::uint8_t>> pngOf(std::span<const std::uint8_t> bytes, int bitsPerPixel);

// What the text chunks of a PNG say of the graphic file it was made from: nothing, when none is ours; the bits a
// pixel (2, 4 or 8) and the file's length, when ours reads as pngOf writes it; that it is a state's layer, when ours
// starts with layerRecord; or that ours is damaged, when any chunk of our keyword says anything else.
struct Recorded {
    enum class State { Absent, Read, Layer, Damaged };
    State state = State::Absent;
    int bitsPerPixel = 0;
    std::uint64_t length = 0;
};
Recorded recordedIn(const png::Picture& picture);

struct FromPng {
    enum class Outcome {
        Done,        // `bytes` is the new graphic file
        Damaged,     // the PNG cannot be read: `damage` says why
        BadRecord,   // the text chunk of our keyword is damaged
        Layer,       // the picture is a save state's layer, which no graphic file comes from
        NoTiles,     // the graphic file holds no whole tile, so no PNG stands for it
        OtherDepth,  // the text chunk records another number of bits a pixel: `recorded`
        OtherLength, // the text chunk records a graphic file of another length: `recorded`
        OtherSize,   // the picture is not `neededHeight` high and tiles::sheetWidth wide
        NotGrey,     // pixel (x, y) has `colour`, none of the greys
        NotOpaque,   // pixel (x, y) is not opaque
    };
    Outcome outcome = Outcome::Done;
    png::Status damage = png::Status::Ok;
    Recorded recorded;
    std::uint32_t width = 0, height = 0;
    std::uint64_t neededHeight = 0;
    std::uint32_t x = 0, y = 0;
    png::Colour colour;
    bool indexed = false; // the picture is indexed: `index` is the pixel's palette entry
    std::uint16_t index = 0;
    bool sixteenBits = false; // the picture's channels have 16 bits
    bool paddingUsed = false; // Done: a cell after the last tile is not index 0, and was ignored
    std::vector<std::uint8_t> bytes;
};

// The graphic file that a PNG gives back: `old`, the file it replaces, with each whole tile's bytes taken from
// the pixels, each pixel's colour mapped to the index of its grey. The bytes after the last whole tile stay as
// they are; the cells after the last tile are not read.
FromPng graphicOf(std::span<const std::uint8_t> pngFile, std::span<const std::uint8_t> old, int bitsPerPixel);

} // namespace sheets

// A graphic file as an indexed PNG sheet (in greys or a palette row's colours, in any arrangement), and such a PNG
// back as the graphic file's bytes: computed here, printed and written by the run.
#pragma once

#include "converter/record.h"
#include "palette/palette.h"
#include "png/png.h"
#include "tiles/tiles.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sheets {

// A palette's 8-bit colour as the PNG layer keeps entries, 16 bits a channel (257 times each 8-bit value).
inline png::Colour pngColourOf(const palette::Rgb& colour, std::uint16_t alpha = 0xFFFF) {
    return {static_cast<std::uint16_t>(colour.r * 257), static_cast<std::uint16_t>(colour.g * 257),
            static_cast<std::uint16_t>(colour.b * 257), alpha};
}

// Index i of a sheet of `bitsPerPixel` bits is the grey round(255 * i / (2^bitsPerPixel - 1)): black to white in
// equal steps. 255 is a multiple of 3 and of 15, so for 2, 4 and 8 bits the steps are whole.
constexpr int greyStep(int bitsPerPixel) {
    return 255 / ((1 << bitsPerPixel) - 1);
}
constexpr std::uint8_t greyLevel(int bitsPerPixel, int index) {
    return static_cast<std::uint8_t>(index * greyStep(bitsPerPixel));
}
static_assert(greyLevel(2, 1) == 85 && greyLevel(4, 1) == 17 && greyLevel(4, 15) == 255 && greyLevel(8, 255) == 255);

// The 2^bitsPerPixel greys.
std::vector<palette::Rgb> greys(int bitsPerPixel);

// The PNG of the whole tiles of a graphic file laid in `arrangement`, its palette `colours` (2^bitsPerPixel distinct
// entries, as palette::distinctEntries gives them; empty for the greys), with its record; nothing when the file
// holds no whole tile, or when no PNG can hold its sheet (see png::writeIndexed).
std::optional<std::vector<std::uint8_t>> pngOf(std::span<const std::uint8_t> bytes, int bitsPerPixel,
                                               const tiles::Arrangement& arrangement = {},
                                               std::span<const palette::Rgb> colours = {});

// What the way back is told on the command line: an arrangement (when given) and colours (from -paleta).
struct Given {
    bool arrangementGiven = false;
    tiles::Arrangement arrangement;
    std::vector<palette::Rgb> colours; // empty: no -paleta
};

// Which colours the pixels were mapped by.
enum class Colours { Greys, Recorded, Given };

struct FromPng {
    enum class Outcome {
        Done,             // `bytes` is the new graphic file
        Damaged,          // the PNG cannot be read: `damage` says why
        BadRecord,        // the text chunk of our keyword is damaged
        MapPicture,       // the record says the picture is a map's, which does not go back
        LayerPicture,     // the record says the picture is a save state's layer, which does not go back
        NoTiles,          // the graphic file holds no whole tile, so no PNG stands for it
        OtherDepth,       // the picture says another number of bits a pixel than the one given: `shownDepth`
        NoDepth,          // no BPP was given, and the picture says none
        OtherLength,      // the record says a graphic file of another length: `recorded`
        OtherArrangement, // the arrangement given is not the recorded one: `recorded`
        OtherSize,        // the picture is not `neededWidth` wide and `neededHeight` high
        NotInColours,     // pixel (x, y) has `colour`, none of the colours mapped by (`colours`)
        NotOpaque,        // pixel (x, y) inside a tile is partly transparent
    };
    Outcome outcome = Outcome::Done;
    png::Status damage = png::Status::Ok;
    std::string unknownChunk; // damage UnknownCritical: the chunk's type
    record::Recorded recorded;
    int bitsPerPixel = 0; // the bits a pixel that the pixels were read at: the ones given, or those the picture says
    int shownDepth = 0;   // the bits a pixel that the picture says (see shownDepth), 0 for none
    bool shownByRecord = false; // shownDepth comes from the record; otherwise from the palette
    Colours colours = Colours::Greys;
    bool givenDiffer = false; // colours were given and the recorded ones, which hold, are others
    std::uint32_t width = 0, height = 0;
    std::uint32_t neededWidth = 0;
    std::vector<int> sizeFits; // OtherSize: the other bits a pixel (2, 4, 8) at which the file's sheet has this size
    // OtherSize, none of those, and no record: a -largura (tiles a row, 0 for none) at which the file's sheet has this
    // size, at the bits a pixel `widthFitsDepth` (the ones given first)
    int widthFits = 0;
    int widthFitsDepth = 0;
    std::uint64_t neededHeight = 0;
    std::uint32_t x = 0, y = 0;
    png::Colour colour;
    bool indexed = false; // the picture is indexed: `index` is the pixel's palette entry
    std::uint16_t index = 0;
    bool sixteenBits = false; // the picture's channels have 16 bits
    bool paddingUsed = false; // Done: a cell after the last tile is not index 0, and was ignored
    std::vector<std::uint8_t> bytes;
};

// The bits a pixel that a picture without its record still says it was made at: an indexed picture of a bit depth of
// 2, 4 or 8 whose palette has exactly 2^depth entries, all distinct, as -png writes it and as editors keep it when
// they keep the palette; 0 for any other (an editor that widened the palette, or saved the picture as RGB or grey).
int shownDepth(const png::Picture& picture);

// The graphic file that a PNG gives back: `old`, the file it replaces, with each whole tile's bytes taken from
// the pixels laid in the recorded arrangement (or the given one, without a record), each pixel's colour mapped to
// its index among the colours: the recorded ones, or without a record those given, or the greys. An indexed
// picture whose palette starts with exactly those colours maps each pixel by its index; any other by colour, exact
// matches only. A pixel wholly transparent is index 0. The bytes after the last whole tile stay as they are; the
// cells after the last tile are not read. The pixels are read at `bitsPerPixel`, which must be what the picture says
// by its record or by its palette (shownDepth), if it says any; at 0 (not given) they are read at what it says, and a
// picture that says none is refused. A record of another file's length is said before any depth.
FromPng graphicOf(std::span<const std::uint8_t> pngFile, std::span<const std::uint8_t> old, int bitsPerPixel,
                  const Given& given = {});

// How far a graphic file's new bytes differ from its old ones, at `bitsPerPixel`: the pixels whose index changed
// and the whole tiles that hold them (the bytes after the last whole tile are no pixels). Both spans have one length.
struct Changes {
    std::uint64_t pixels = 0;
    std::uint64_t tiles = 0;
};
Changes changesBetween(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int bitsPerPixel);

} // namespace sheets

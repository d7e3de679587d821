// Palettes from where translators have them (colour memory dumps, tile editors' files, text palettes, emulator
// save states, the cartridge image at an address), told apart by their contents; a palette's rows; and the
// PNG palette of a row, with repeated colours kept apart. Computes and returns; never prints, never opens a file.
#pragma once

#include "savestate/savestate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace palette {

// Most colours a palette holds: a whole colour memory.
inline constexpr std::size_t mostColours = 256;
// Sizes of the binary sources: a whole colour memory dump, RGB triples, and Adobe's .act with its 4-byte trailer.
inline constexpr std::size_t dumpBytes = 2 * mostColours;
inline constexpr std::size_t rgbBytes = 3 * mostColours;
inline constexpr std::size_t actBytes = rgbBytes + 4;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A console colour (15-bit BGR: bits 0-4 red, 5-9 green, 10-14 blue; bit 15 ignored) as 24-bit, each 5-bit
// channel c as (c << 3) | (c >> 2); and the console colour that a 24-bit colour stands for (each channel >> 3).
Rgb fromConsole(std::uint16_t colour);
std::uint16_t toConsole(Rgb colour);

// What the source is.
enum class Kind {
    ColourDump,  // 16-bit little-endian console colours
    RgbTriples,  // 768 bytes of R, G, B (the .pal of tile editors)
    Act,         // Adobe .act: 768 bytes of triples and a 4-byte trailer
    Jasc,        // JASC-PAL text
    Gimp,        // GIMP palette text
    Snes9xState, // snes9x save state (plain or gzip)
    ZsnesState,  // ZSNES save state
    Image,       // cartridge image, at an address
};

enum class Problem {
    Sound,
    Unrecognised,        // no kind of source fits the file's contents and size
    OddSizedDump,        // a file of at most 512 bytes (so a dump by its size) with an odd number of bytes
    MalformedLine,       // JASC/GIMP: a line that is not what its place needs (`line` names it)
    ValueAbove255,       // JASC/GIMP: a colour value above 255 (`line` names it)
    WrongCount,          // JASC: a count of 0 or above 256 (`line` 3), or fewer colour lines than it says (`line`
                         // is the first one missing)
    TooManyColours,      // GIMP: more than 256 colours (`line` is the first one past them)
    NoColours,           // GIMP: no colour lines
    State,               // a save state that cannot be read (`state` says why)
    ImageWithoutAddress, // a cartridge image, and no address to read the colours at
    AddressWithoutImage, // an address, and a file that is no cartridge image (`kind` says what it is)
    AddressOutsideImage, // the address names no colour inside the image
};

struct Palette {
    std::vector<Rgb> colours; // 1 to 256
    bool fromConsole = false; // the colours are console colours made 24-bit (dumps, states, images)
    Kind kind = Kind::ColourDump;
};

struct Reading {
    Problem problem = Problem::Unrecognised;
    Kind kind = Kind::ColourDump; // what the file is, when it is recognised (AddressWithoutImage included)
    std::size_t line = 0;         // the line at fault in a text palette, counted from 1
    savestate::Problem state = savestate::Problem::Sound; // a state's own problem, for State
    Palette palette;                                      // when Sound
};

// Reads a palette source; `address` is the HiROM address (as rom::hiRomToOffset takes it) that an image's colours
// start at, and must be given for an image and only for one. The checks, in this order:
//   1. text headers: "JASC-PAL" then "GIMP Palette" at the start;
//   2. save states: a snes9x or ZSNES header, or a gzip stream (taken as a compressed snes9x state; one that
//      inflates to no state is told by its size in 3 to 5 where it has one of theirs, as a first colour #1F8B.. opens
//      a file of colours so);
//   3. a cartridge image by the size rule (whole 32 KiB units, with or without the 512-byte copier header, at
//      least one unit);
//   4. 768 bytes: RGB triples; 772 bytes: .act (its trailer's colour count, high byte first, is used when it is
//      1 to 256; any other count means all 256);
//   5. at most 512 bytes: a colour memory dump of as many colours as it holds whole words (an odd size refused).
// An image's colours are read from the address up to 256 of them or the image's end, whichever is first.
Reading read(std::span<const std::uint8_t> file, std::optional<std::uint32_t> address = std::nullopt);

// Row `n` of a palette at `bpp` bits a pixel: colours n * 2^bpp to n * 2^bpp + 2^bpp - 1. Empty when the palette
// does not hold the whole row (a short last row is refused, never filled); at 8 bits a pixel only row 0 exists.
std::optional<std::vector<Rgb>> row(const Palette& palette, int bpp, int n);

// The PNG palette for a row: its colours in index order, every entry distinct. The first entry of a colour keeps
// it exactly; each later entry of the same colour gets another that stands for the same colour:
//   - console colours: only the channels' low three bits change, so each channel >> 3 is unchanged. Candidate k
//     (k = 1, 2, ..., 511) flips the low bits of red by k >> 6, of green by (k >> 3) & 7 and of blue by k & 7; the
//     first candidate that is no colour of the row and no entry given so far is taken.
//   - RGB colours: the nearest colour at most 7 levels away in each channel that is no colour of the row and no
//     entry given so far; offsets are tried by increasing squared distance, ties in the order of (red, green,
//     blue) offsets from -7 to 7.
std::vector<Rgb> distinctEntries(std::span<const Rgb> row, bool fromConsole);

// A colour as one number, 0xRRGGBB.
constexpr std::uint32_t keyOf(Rgb colour) {
    return std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
}

// The way back: a 24-bit colour's index among a row's recorded entries (at most mostColours of them), exact matches
// only, the first entry of a colour winning. A small open-addressed table of the entries' colours, so that a
// picture of millions of RGB pixels costs a multiply and a probe or two a pixel; inline, as it is asked per pixel.
class Lookup {
public:
    explicit Lookup(std::span<const Rgb> entries) {
        slots_.fill(empty);
        for (std::size_t i = 0; i < entries.size() && i < mostColours; ++i) {
            const std::uint32_t key = keyOf(entries[i]);
            std::size_t slot = slotOf(key);
            while (slots_[slot] != empty && slots_[slot] >> 8 != key) {
                slot = (slot + 1) % slotCount;
            }
            if (slots_[slot] == empty) {
                slots_[slot] = std::uint64_t{key} << 8 | i;
            }
        }
    }

    std::optional<std::size_t> indexOf(Rgb colour) const {
        const std::uint32_t key = keyOf(colour);
        for (std::size_t slot = slotOf(key);; slot = (slot + 1) % slotCount) {
            if (slots_[slot] == empty) {
                return std::nullopt;
            }
            if (slots_[slot] >> 8 == key) {
                return static_cast<std::size_t>(slots_[slot] & 0xFF);
            }
        }
    }

private:
    static constexpr std::size_t slotBits = 9; // twice the most entries: probes stay short
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;
    static_assert(slotCount >= 2 * mostColours);
    static constexpr std::uint64_t empty = ~std::uint64_t{0};

    static std::size_t slotOf(std::uint32_t key) {
        return static_cast<std::size_t>((key * 2654435761u) >> (32 - slotBits));
    }
    std::array<std::uint64_t, slotCount> slots_{};
};

// The reason in Portuguese, Windows-1252 bytes, for the programs to print after the file's name (a line number,
// a state's own reason, the kind's name, are theirs to add).
const char* reasonText(Problem problem);
// The kind's name in Portuguese, Windows-1252 bytes, for the page and the messages.
const char* kindName(Kind kind);

} // namespace palette

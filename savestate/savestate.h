// Emulator save states of the console: what they hold of its picture (video memory, colours, the background
// registers), read from the state file's bytes. Computes and returns; never prints, never opens a file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace savestate {

// Bytes of the console's video memory, and colours its colour memory holds.
inline constexpr std::size_t videoMemoryBytes = 0x10000;
inline constexpr std::size_t colourCount = 256;
// A gzip-compressed state that inflates to more than this is refused: real states are a few hundred KiB.
inline constexpr std::size_t mostInflatedBytes = std::size_t{16} << 20;

// The steps in which the console's registers place a background's map (2 KiB) and its tiles (8 KiB): the bits a
// register holds, whatever a state's file says. A tile of any depth (16, 32 or 64 bytes) then never straddles the end
// of video memory.
inline constexpr std::uint32_t mapAlignment = 0x800;
inline constexpr std::uint32_t tileAlignment = 0x2000;
static_assert(videoMemoryBytes % tileAlignment == 0 && tileAlignment % 64 == 0 && mapAlignment % 64 == 0);

// One background's registers, addresses made byte addresses in video memory, in the steps the registers have.
struct Background {
    std::uint32_t mapAddress = 0;  // where its tilemap starts, a multiple of mapAlignment
    std::uint32_t tileAddress = 0; // where its tile number 0 lies, a multiple of tileAlignment
    bool bigTiles = false;         // 16x16 tiles instead of 8x8
    bool wideMap = false;          // 64 entries across (two 32x32 screens side by side)
    bool tallMap = false;          // 64 entries down
    std::uint16_t scrollX = 0;     // horizontal offset
    std::uint16_t scrollY = 0;     // vertical offset
};

// What a state holds of the picture.
struct Video {
    std::array<std::uint16_t, colourCount> colours{}; // 15-bit BGR words, bit 15 clear
    std::vector<std::uint8_t> memory;                 // videoMemoryBytes, or empty when the state gave none
    int mode = 0;                                     // BG mode, 0 to 7
    bool bg3Priority = false;
    std::array<Background, 4> backgrounds{};
};

// Which emulator wrote a state.
enum class Emulator { Snes9x, Zsnes };

// What a reader needs of the state: the colours alone (and the registers, which come before them), or the
// video memory as well.
enum class Need { Colours, Everything };

// What went wrong, or Sound.
enum class Problem {
    Sound,
    NotAState,          // no state header of a known emulator (a gzip stream that holds none included)
    MalformedHeader,    // snes9x: "#!s9xsnp" not followed by ":", four digits and a line end
    UnknownVersion,     // snes9x: a version whose layout is not known here
    MalformedBlock,     // snes9x: a block header that is not NAM:nnnnnn:
    BlockPastEnd,       // snes9x: a block whose length runs past the end of the file
    CutShort,           // the file ends before the colours (or, when everything is needed, the video memory)
    NoColourBlock,      // snes9x: the blocks end without a PPU block
    ColourBlockShort,   // snes9x: the PPU block is too short to hold the registers and the colours
    NoVideoMemoryBlock, // snes9x: the blocks end without a VRA block, and everything was needed
    VideoMemoryShort,   // snes9x: the VRA block holds less than the whole video memory
    GzipDamaged,        // the gzip stream is damaged
    GzipUnfinished,     // the gzip stream ends before its end
    GzipTooLarge,       // the gzip stream inflates past mostInflatedBytes
};

struct Reading {
    Problem problem = Problem::NotAState;
    Emulator emulator = Emulator::Snes9x;
    int version = 0;         // snes9x: the state's version; ZSNES: the minor version byte of its header
    bool compressed = false; // the file was a gzip stream
    Video video;             // when Sound (memory empty when only the colours were needed)
};

// Whether the file opens as a gzip stream (its identifying bytes and the deflate method), which a compressed
// snes9x state is.
bool opensAsGzip(std::span<const std::uint8_t> file);

// Whether a file starts as a state does (a snes9x or ZSNES header, or a gzip stream); the reader then says what
// it holds. Palette readers ask this before any other kind of file.
bool looksLikeState(std::span<const std::uint8_t> file);

// Reads a snes9x state (gzip-compressed or plain) or a ZSNES state, told apart by their contents.
Reading read(std::span<const std::uint8_t> file, Need need = Need::Everything);

// The reason in Portuguese, Windows-1252 bytes, for the programs to print after a file's name.
const char* reasonText(Problem problem);

} // namespace savestate

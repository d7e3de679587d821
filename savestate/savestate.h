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

// One background's registers, addresses made byte addresses in video memory.
struct Background {
    std::uint32_t mapAddress = 0;  // where its tilemap starts
    std::uint32_t tileAddress = 0; // where its tile number 0 lies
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

} // namespace savestate

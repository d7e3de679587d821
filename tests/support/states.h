// Emulator save states built for the tests from the emulators' public layouts: snes9x (a given version, plain or
// gzip) and ZSNES. Laid out from the builders' own field lists, apart from the reader's.
#pragma once

#include "savestate/savestate.h"
#include "support.h"

#include <cstddef>

namespace testing_support {

// How a snes9x state is built.
struct Snes9xFixture {
    int version = 11;                     // 11 and later hold CGSavedByte before the colours; 6 to 10 do not
    bool gzip = false;                    // the whole state as one gzip stream, as the emulator compresses it
    bool withColours = true;              // the PPU block
    bool withVideoMemory = true;          // the VRA block
    std::size_t ppuBytes = 0;             // when not 0, the PPU block cut to this many bytes
    bool packedVideoMemoryLength = false; // the VRA block's length in the packed form of lengths past 999999
    std::size_t videoMemoryBytes = savestate::videoMemoryBytes; // the VRA block's length
};

// A snes9x state holding `video` (its memory, or zeros when it is empty). The registers are written as the
// emulator keeps them: the map and tile addresses as word addresses, the sizes and the mode as numbers.
Bytes snes9xState(const savestate::Video& video, const Snes9xFixture& how = {});

// A ZSNES state (version 143 layout) holding `video` (its memory, or zeros when it is empty).
Bytes zsnesState(const savestate::Video& video);

// `bytes` as one gzip member.
Bytes gzipped(const Bytes& bytes);

// A picture of every field different: colours, video memory and registers derived from `seed`, with the
// registers in the ranges the console allows (map addresses on 2 KiB, tile addresses on 8 KiB).
savestate::Video sampleVideo(unsigned seed);

} // namespace testing_support

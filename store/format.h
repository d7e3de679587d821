// The formats of the compressed graphics store: the pointer table, the graphics region and the compressed block,
// each limit named once. HiROM addresses throughout; where they lie in an image file is store/cartridge.h's.
#pragma once

#include <cstdint>

namespace store {

// --- Graphics pointer table -------------------------------------------------------------------------------

// Number of graphics, and of table entries; graphic numbers run from 0 to graphicCount - 1.
inline constexpr int graphicCount = 184;
// HiROM address of entry 0.
inline constexpr std::uint32_t tableAddress = 0xC0E993;
// Bytes per entry: block address (3 bytes), then unpacked size (2 bytes), little-endian.
inline constexpr std::uint32_t entrySize = 5;
// Bytes of an entry that hold the block address: the only ones that packing the region rewrites.
inline constexpr std::uint32_t blockAddressSize = 3;

constexpr std::uint32_t entryAddress(int graphic) {
    return tableAddress + entrySize * static_cast<std::uint32_t>(graphic);
}

// Largest unpacked size that the entry's 16-bit field holds.
inline constexpr std::uint32_t maxUnpackedSize = 0xFFFF;

// The two fields of an entry, least significant byte first: the block address (a HiROM address) at its start,
// the unpacked size after it.
constexpr void putBlockAddress(std::uint8_t* entry, std::uint32_t address) {
    for (std::uint32_t i = 0; i < blockAddressSize; ++i) {
        entry[i] = static_cast<std::uint8_t>(address >> (8 * i));
    }
}
constexpr void putUnpackedSize(std::uint8_t* entry, std::uint32_t size) {
    entry[blockAddressSize] = static_cast<std::uint8_t>(size);
    entry[blockAddressSize + 1] = static_cast<std::uint8_t>(size >> 8);
}
constexpr std::uint32_t blockAddressAt(const std::uint8_t* entry) {
    std::uint32_t address = 0;
    for (std::uint32_t i = 0; i < blockAddressSize; ++i) {
        address |= std::uint32_t{entry[i]} << (8 * i);
    }
    return address;
}
constexpr std::uint32_t unpackedSizeAt(const std::uint8_t* entry) {
    return entry[blockAddressSize] | std::uint32_t{entry[blockAddressSize + 1]} << 8;
}

// --- Graphics data region ---------------------------------------------------------------------------------

// HiROM address of the region, where block 0 begins.
inline constexpr std::uint32_t regionAddress = 0xCE2700;
// Bytes in the region: all 184 blocks together may take no more.
inline constexpr std::uint32_t regionSize = 0xA6400;
// What the region holds after the last block.
inline constexpr std::uint8_t regionFill = 0xFF;

// --- Compressed block -------------------------------------------------------------------------------------
//
// A block is a run of groups: one flag byte, then up to eight items, bit 7 of the flag byte describing the
// first item. A clear bit is a literal byte; a set bit is a two-byte back-reference:
//   first byte:  LLLLLLDD   length (6 bits), distance bits 9-8
//   second byte: DDDDDDDD   distance bits 7-0
// The back-reference copies `length` bytes one at a time from `distance` bytes back in the output, so a
// distance below the length repeats the last `distance` bytes. A block has no end marker: it ends with the
// item that brings the output to the unpacked size of its table entry.

// Items described by one flag byte.
inline constexpr int itemsPerGroup = 8;
// Bits of a back-reference's length and of its distance.
inline constexpr int lengthBits = 6;
inline constexpr int distanceBits = 10;
// Longest back-reference, the largest 6-bit length.
inline constexpr std::uint32_t maxMatch = (1u << lengthBits) - 1;
// Shortest back-reference an encoder writes: a one-byte match costs more than a literal.
inline constexpr std::uint32_t minMatch = 2;
// Farthest distance, the largest 10-bit value: the window an encoder searches.
inline constexpr std::uint32_t window = (1u << distanceBits) - 1;

constexpr std::uint8_t referenceFirstByte(std::uint32_t length, std::uint32_t distance) {
    return static_cast<std::uint8_t>(length << (8 - lengthBits) | distance >> 8);
}
constexpr std::uint8_t referenceSecondByte(std::uint32_t distance) {
    return static_cast<std::uint8_t>(distance);
}
constexpr std::uint32_t referenceLength(std::uint8_t first) {
    return first >> (8 - lengthBits);
}
constexpr std::uint32_t referenceDistance(std::uint8_t first, std::uint8_t second) {
    return (first & ((1u << (distanceBits - 8)) - 1)) << 8 | second;
}

static_assert(referenceFirstByte(5, 0x123) == 0x15 && referenceSecondByte(0x123) == 0x23);
static_assert(referenceFirstByte(maxMatch, window) == 0xFF && referenceSecondByte(window) == 0xFF);
static_assert(referenceLength(0x15) == 5 && referenceDistance(0x15, 0x23) == 0x123);
static_assert(referenceLength(0xFF) == maxMatch && referenceDistance(0xFF, 0xFF) == window);

// The fewest bytes that a block of `length` bytes of input can take, whatever the bytes: its first item is a
// literal (a flag bit and 8 bits), and the rest is covered at best by back-references of the longest length
// (a flag bit and 16 bits each), with a literal for a last single byte. A run of one byte value packs to
// exactly this.
constexpr std::uint64_t smallestBlockSize(std::uint64_t length) {
    if (length == 0) {
        return 0;
    }
    const std::uint64_t rest = (length - 1) % maxMatch;
    const std::uint64_t bits = 9 + 17 * ((length - 1) / maxMatch) + (rest == 0 ? 0 : rest == 1 ? 9 : 17);
    return (bits + 7) / 8;
}
static_assert(smallestBlockSize(1) == 2 && smallestBlockSize(2) == 3 && smallestBlockSize(3) == 4);
static_assert(smallestBlockSize(64) == 4 && smallestBlockSize(65) == 5 && smallestBlockSize(200) == 10);

} // namespace store

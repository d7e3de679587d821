// The compressed graphics store: pointer table, graphics region and block format, and the block decoder.
#pragma once

#include <cstdint>
#include <vector>

class Rom;

namespace store {

// --- The image file ---------------------------------------------------------------------------------------

// An image whose size is not a multiple of this has a copier header in front of the cartridge data.
inline constexpr std::uint32_t copierHeaderUnit = 0x8000;
// Size of the copier header; it belongs to no address.
inline constexpr std::uint32_t copierHeaderSize = 512;

// The size test is the only one: the header's contents are never looked at.
constexpr bool hasCopierHeader(std::uint64_t fileSize) {
    return fileSize % copierHeaderUnit != 0;
}

// HiROM banks 0xC0-0xFF map the cartridge data linearly: ROM offset = address - 0xC00000.
inline constexpr std::uint32_t hiRomBase = 0xC00000;

// --- Graphics pointer table -------------------------------------------------------------------------------

// Number of graphics, and of table entries; graphic numbers run from 0 to graphicCount - 1.
inline constexpr int graphicCount = 184;
// HiROM address of entry 0.
inline constexpr std::uint32_t tableAddress = 0xC0E993;
// ROM offset of entry 0.
inline constexpr std::uint32_t tableOffset = tableAddress - hiRomBase;
// Bytes per entry: block address (3 bytes), then unpacked size (2 bytes), little-endian.
inline constexpr std::uint32_t entrySize = 5;
// Bytes of an entry that hold the block address: the only ones the reinserter rewrites.
inline constexpr std::uint32_t blockAddressSize = 3;

constexpr std::uint32_t entryAddress(int graphic) {
    return tableAddress + entrySize * static_cast<std::uint32_t>(graphic);
}
constexpr std::uint32_t entryOffset(int graphic) {
    return tableOffset + entrySize * static_cast<std::uint32_t>(graphic);
}

// --- Graphics data region ---------------------------------------------------------------------------------

// HiROM address of the region, where block 0 begins.
inline constexpr std::uint32_t regionAddress = 0xCE2700;
// ROM offset of the region.
inline constexpr std::uint32_t regionOffset = regionAddress - hiRomBase;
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
// Shortest back-reference the encoder writes: a one-byte match costs more than a literal.
inline constexpr std::uint32_t minMatch = 2;
// Farthest distance, the largest 10-bit value: the window the encoder searches.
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

} // namespace store

// --- Decoder ----------------------------------------------------------------------------------------------

enum class BlockStatus {
    Sound,                // every item decoded from bytes inside the image
    ReferenceBeforeStart, // a back-reference of distance 0, or reaching before the output's first byte
    PastImageEnd,         // the block runs past the end of the image
};

struct DecodedBlock {
    // The graphic: the produced bytes, so its size is the produced length. A last back-reference that passes
    // the unpacked size is cut there, so the graphic is never longer than its table entry says.
    std::vector<std::uint8_t> output;
    // Bytes read from the block's first byte on, every byte of a cut last back-reference included.
    std::uint32_t compressedLength = 0;
    // Anything other than Sound means the output is incomplete and must not be used as the graphic.
    BlockStatus status = BlockStatus::Sound;
};

// Unpacks the block at HiROM `blockAddress` of the image loaded in `rom` into `unpackedSize` bytes. Reads only
// bytes of the image and leaves the position one past the last byte read; changes nothing else in `rom`.
// An unpacked size of 0 reads nothing and gives an empty graphic.
DecodedBlock decodeBlock(Rom& rom, std::uint32_t blockAddress, std::uint32_t unpackedSize);

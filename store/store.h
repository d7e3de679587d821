// The compressed graphics store: pointer table, graphics region and block format, the block decoder, and the
// packing of graphics into the region.
#pragma once

#include "rom/image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class Rom;

namespace store {

// --- Graphics pointer table -------------------------------------------------------------------------------

// Number of graphics, and of table entries; graphic numbers run from 0 to graphicCount - 1.
inline constexpr int graphicCount = 184;
// HiROM address of entry 0.
inline constexpr std::uint32_t tableAddress = 0xC0E993;
// ROM offset of entry 0.
inline constexpr std::uint32_t tableOffset = rom::hiRomToOffset(tableAddress);
// Bytes per entry: block address (3 bytes), then unpacked size (2 bytes), little-endian.
inline constexpr std::uint32_t entrySize = 5;
// Bytes of an entry that hold the block address: the only ones the reinserter rewrites.
inline constexpr std::uint32_t blockAddressSize = 3;

// Whether an image file of `fileSize` bytes (its copier header, if any, included) reaches past the table's last
// entry: a smaller one is no image of these graphics.
constexpr bool holdsTable(std::uint64_t fileSize) {
    const std::uint64_t header = rom::hasCopierHeader(fileSize) ? rom::copierHeaderSize : 0;
    return fileSize >= header + tableOffset + entrySize * std::uint64_t{graphicCount};
}
static_assert(!holdsTable(0) && !holdsTable(0x8000) && !holdsTable(0x8200) && holdsTable(0x10000) &&
              holdsTable(0x10200));

constexpr std::uint32_t entryAddress(int graphic) {
    return tableAddress + entrySize * static_cast<std::uint32_t>(graphic);
}
constexpr std::uint32_t entryOffset(int graphic) {
    return tableOffset + entrySize * static_cast<std::uint32_t>(graphic);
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
// ROM offset of the region.
inline constexpr std::uint32_t regionOffset = rom::hiRomToOffset(regionAddress);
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

static_assert(referenceFirstByte(5, 0x123) == 0x15 && referenceSecondByte(0x123) == 0x23);
static_assert(referenceFirstByte(maxMatch, window) == 0xFF && referenceSecondByte(window) == 0xFF);
static_assert(referenceLength(0x15) == 5 && referenceDistance(0x15, 0x23) == 0x123);
static_assert(referenceLength(0xFF) == maxMatch && referenceDistance(0xFF, 0xFF) == window);

// --- Decoder ----------------------------------------------------------------------------------------------

enum class BlockStatus {
    Sound,                // every item decoded from bytes inside the image
    ReferenceBeforeStart, // a back-reference of distance 0, or reaching before the output's first byte
    PastImageEnd,         // the block runs past the end of the image
};

struct DecodedBlock {
    // The graphic: the produced bytes, so its size is the produced length. A last back-reference that passes
    // the unpacked size is cut there, so the graphic is never longer than its table entry says. After a fault,
    // the bytes produced by the items before the faulty one.
    std::vector<std::uint8_t> output;
    // Bytes read from the block's first byte on, every byte of a cut last back-reference included. After a
    // fault, the bytes read up to it: a faulty back-reference's two bytes, none of an item cut by the image's end.
    std::uint32_t compressedLength = 0;
    // Anything other than Sound means the output is incomplete and must not be used as the graphic.
    BlockStatus status = BlockStatus::Sound;
};

// Unpacks the block that begins at the first of `bytes` into `unpackedSize` bytes, reading no byte past them
// (running out of them is PastImageEnd). An unpacked size of 0 reads nothing and gives an empty graphic.
DecodedBlock decodeBytes(std::span<const std::uint8_t> bytes, std::uint32_t unpackedSize);

// Unpacks the block at HiROM `blockAddress` of the image loaded in `rom` into `unpackedSize` bytes. Reads only
// bytes of the cartridge data and leaves the position one past the last byte read (where the block address
// put it when none was), so `compressedLength` bytes after it; changes nothing else in `rom`.
DecodedBlock decodeBlock(Rom& rom, std::uint32_t blockAddress, std::uint32_t unpackedSize);

// --- Packing the region -----------------------------------------------------------------------------------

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

// The bytes of one graphic.
using Graphic = std::span<const std::uint8_t>;

// Graphics that view whole buffers, one each.
inline std::vector<Graphic> graphicsOf(std::span<const std::vector<std::uint8_t>> buffers) {
    return std::vector<Graphic>(buffers.begin(), buffers.end());
}

// The region as the reinserter fills it: the blocks of graphics 0, 1, ... back to back from its start.
struct RegionLayout {
    // The block of each graphic, in order; empty for one that shares the block of an earlier graphic.
    std::vector<std::vector<std::uint8_t>> blocks;
    // The HiROM address of each graphic's block, for those before the first that does not fit.
    std::array<std::uint32_t, graphicCount> blockAddresses{};
    // For each graphic, the earlier graphic whose block it uses, or -1 for a block of its own.
    std::array<int, graphicCount> sharedWith{};
    std::uint32_t used = 0;      // region bytes that the blocks before the first that does not fit take
    std::uint64_t needed = 0;    // region bytes that all the blocks would take
    int overflow = graphicCount; // the first graphic whose block does not fit; graphicCount when all fit
    bool fits() const { return overflow == graphicCount; }
};

using Encode = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

// Whether a graphic identical to an earlier one (and not empty) gets that one's block instead of a copy of its
// own.
enum class Sharing { None, Identical };

// Makes the encode of one thread: each thread that packs encodes with its own, so no encode is shared.
using MakeEncode = std::function<Encode()>;

// Packs the graphics (graphicCount of them; any missing ones count as empty) one after another with
// `encode`, which must give the same block for the same bytes: a graphic identical to an earlier one is not
// encoded again. Every block is made, so `needed` is known even when they do not all fit.
RegionLayout packRegion(std::span<const Graphic> graphics, const Encode& encode, Sharing sharing = Sharing::None);
// The same, with the encoding shared among up to `threads` threads, each with an encode from `makeEncode`; the
// layout is the same for any number of them.
RegionLayout packRegion(std::span<const Graphic> graphics, const MakeEncode& makeEncode, Sharing sharing,
                        unsigned threads);

// Blocks made ahead: graphics handed over as they are read are encoded on helper threads, and the packing takes
// their blocks instead of encoding them then. A helper that cannot start leaves its share to the others, and what
// no helper has begun is made by the taking thread, so the blocks are the same with any number of helpers.
class EncodeAhead {
public:
    // Up to `helpers` threads, each with an encode from `makeEncode`, which must give the same block for the same
    // bytes; with none, every block is made when it is taken.
    EncodeAhead(MakeEncode makeEncode, unsigned helpers);
    // Ends the helpers once the blocks that they have begun are made; the graphics not begun are never encoded.
    ~EncodeAhead();
    EncodeAhead(const EncodeAhead&) = delete;
    EncodeAhead& operator=(const EncodeAhead&) = delete;

    // Hands over a graphic, whose bytes stay in place while this object lasts; beyond graphicCount of them, the
    // rest are made when taken.
    void add(Graphic graphic);
    // The block of a graphic handed over (the same view), waiting for a helper that has begun it; one not handed
    // over, or already taken, is encoded by this call. Called from one thread only, like packRegion's encode.
    std::vector<std::uint8_t> take(Graphic graphic);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The first graphic whose block in `layout` does not unpack to the graphic itself, reading exactly the block;
// graphicCount when every one does.
int firstUnfaithfulBlock(std::span<const Graphic> graphics, const RegionLayout& layout);

// The most threads that a packing shares its work among: each encoding thread has its own search tables, a few
// hundred KB, and more threads gain little on 184 graphics.
constexpr unsigned maxPackingThreads = 4;
// The threads for this run: one per processor that the process may run on, up to maxPackingThreads.
unsigned packingThreads();

// The region's bytes for a layout that fits: the blocks back to back, then the fill byte to the region's end.
std::vector<std::uint8_t> regionBytes(const RegionLayout& layout);

// Writes the block addresses into the table entries and the region's bytes into `cartridge`, the cartridge
// data of an image (copier header not included). Every other byte, the unpacked sizes of the entries
// included, stays as it was. False, with nothing written, when the cartridge does not hold the whole region
// or not every graphic fits.
bool layRegion(std::span<std::uint8_t> cartridge, const RegionLayout& layout);

} // namespace store

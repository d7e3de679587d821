// The compressed graphics store: unpacking a block, finding graphics with the same bytes, laying blocks out in
// the region, and checking that every block gives its graphic back. The formats are store/format.h's.
#pragma once

#include "store/format.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace store {

// The bytes of one graphic, and of one compressed block.
using Graphic = std::span<const std::uint8_t>;
using Block = std::vector<std::uint8_t>;

// --- Decoder ----------------------------------------------------------------------------------------------

enum class BlockStatus {
    Ok,                   // every item decoded from bytes inside the image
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
    // Anything other than Ok means the output is incomplete and must not be used as the graphic.
    BlockStatus status = BlockStatus::Ok;
};

// Unpacks the block that begins at the first of `bytes` into `unpackedSize` bytes, reading no byte past them
// (running out of them is PastImageEnd). An unpacked size of 0 reads nothing and gives an empty graphic.
DecodedBlock decodeBytes(std::span<const std::uint8_t> bytes, std::uint32_t unpackedSize);

// --- Graphics with the same bytes -------------------------------------------------------------------------

// Graphic i's twin: the first graphic before it with the same bytes, whose block is therefore graphic i's too; -1
// when there is none, and always for an empty graphic, whose block is empty and has nothing to share. Graphics past the
// end of `graphics` count as empty.
int twinOf(std::span<const Graphic> graphics, std::size_t i);

// twinOf for each of the graphicCount graphics.
using Twins = std::array<int, graphicCount>;
Twins twinsOf(std::span<const Graphic> graphics);

// The graphics whose blocks must be made: each one that has a twin left empty, as its block is its twin's.
std::vector<Graphic> withoutTwins(std::span<const Graphic> graphics, const Twins& twins);

// --- Laying blocks out in the region ----------------------------------------------------------------------

// The region filled with the blocks of graphics 0, 1, ... back to back from its start.
struct RegionLayout {
    // The block of each graphic, in order; empty for one that shares the block of an earlier graphic.
    std::vector<Block> blocks;
    // The HiROM address of each graphic's block, for those before the first that does not fit.
    std::array<std::uint32_t, graphicCount> blockAddresses{};
    // For each graphic, the twin whose block it uses, or -1 for a block of its own.
    std::array<int, graphicCount> sharedTwin{};
    std::uint32_t used = 0;      // region bytes that the blocks before the first that does not fit take
    std::uint64_t needed = 0;    // region bytes that all the blocks would take
    int overflow = graphicCount; // the first graphic whose block does not fit; graphicCount when all fit
    bool fits() const { return overflow == graphicCount; }
};

// Whether a graphic with the bytes of an earlier one gets that one's block (its table entry the same address)
// instead of a block of its own with the same bytes.
enum class Sharing { None, Identical };

// Lays out the blocks of the graphicCount graphics: blocks[i] is graphic i's block for each graphic that is no
// twin (twins[i] is -1); the entry of one that has a twin is not looked at, as it gets its twin's block, again or
// shared. Every block is placed or counted, so `needed` is known even when they do not all fit.
RegionLayout layOut(std::vector<Block> blocks, const Twins& twins, Sharing sharing = Sharing::None);

// The first graphic whose block in `layout` does not unpack to the graphic itself, reading exactly the block;
// graphicCount when every one does. A graphic whose block bytes are its twin's decodes as the twin did.
int firstUnfaithfulBlock(std::span<const Graphic> graphics, const Twins& twins, const RegionLayout& layout);

} // namespace store

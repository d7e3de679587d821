// The region and the pointer table as compressor lays them out, written out here from the image format alone and
// apart from the program's code, so that the end-to-end tests build the images they expect independently.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// The blocks of graphics 0, 1, ... back to back from the region's start (HiROM 0xCE2700, 0xA6400 bytes).
struct HandLayout {
    std::vector<std::uint32_t> addresses; // the HiROM address of each graphic's block
    std::vector<int> sharedTwin;          // the earlier graphic whose block a graphic uses, or -1
    std::vector<Bytes> blocks;            // each graphic's own block; empty for one that shares
    std::uint64_t needed = 0;             // region bytes that the blocks take, whether they fit or not
    bool fits() const;
    std::uint32_t end() const; // the HiROM address just past the last block
};

using MakeBlock = std::function<Bytes(std::span<const std::uint8_t>)>;

// Lays out the blocks that `makeBlock` gives the graphics (missing ones past the end count as empty). With
// `shareIdentical`, a graphic that is byte for byte an earlier one (and not empty) uses the first one's block.
HandLayout layOutByHand(const std::vector<Bytes>& graphics, const MakeBlock& makeBlock, bool shareIdentical = false);

// The classic layout: the plain farthest-first scan's block for every graphic.
HandLayout classicByHand(const std::vector<Bytes>& graphics);

// The smallest blocks that the encoder makes, each distinct graphic once: the compact layout.
HandLayout compactByHand(const std::vector<Bytes>& graphics);

// compressor's progress lines for graphics 0 to count - 1, every file present: for each, the line that names
// the graphic whose block it shares (if it does), then "posBuff: " and where the next block begins.
std::string progressOf(const HandLayout& layout, int count = 184);

// `image` with the layout written into it: the block addresses into the 184 five-byte table entries at file offset
// 0xE993, the blocks and then 0xFF to its end into the region at 0xE2700, both 512 bytes on with a copier header.
// Every other byte, the entries' unpacked sizes included, stays as it was. The layout must fit.
Bytes withLayout(Bytes image, bool header, const HandLayout& layout);

} // namespace testing_support

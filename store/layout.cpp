// Graphics with the same bytes, the blocks laid out in the region, and the check of every block against its graphic.
#include "store/format.h"
#include "store/store.h"

#include <algorithm>

namespace store {

namespace {

Graphic graphicOf(std::span<const Graphic> graphics, std::size_t i) {
    return i < graphics.size() ? graphics[i] : Graphic{};
}

} // namespace

int twinOf(std::span<const Graphic> graphics, std::size_t i) {
    const Graphic graphic = graphicOf(graphics, i);
    if (graphic.empty()) {
        return -1;
    }
    for (std::size_t j = 0; j < i; ++j) {
        const Graphic other = graphicOf(graphics, j);
        // Views of one buffer are the same bytes; other graphics differ mostly in their length or their ends.
        if (other.size() == graphic.size() &&
            (other.data() == graphic.data() || (other.front() == graphic.front() && other.back() == graphic.back() &&
                                                std::equal(other.begin(), other.end(), graphic.begin())))) {
            return static_cast<int>(j);
        }
    }
    return -1;
}

Twins twinsOf(std::span<const Graphic> graphics) {
    Twins twins{};
    for (std::size_t i = 0; i < twins.size(); ++i) {
        twins[i] = twinOf(graphics, i);
    }
    return twins;
}

std::vector<Graphic> withoutTwins(std::span<const Graphic> graphics, const Twins& twins) {
    std::vector<Graphic> made(twins.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        made[i] = twins[i] < 0 ? graphicOf(graphics, i) : Graphic{};
    }
    return made;
}

RegionLayout layOut(std::vector<Block> blocks, const Twins& twins, Sharing sharing) {
    blocks.resize(graphicCount);
    RegionLayout layout;
    layout.sharedTwin.fill(-1);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const int twin = twins[i];
        if (twin >= 0 && sharing == Sharing::Identical) {
            layout.sharedTwin[i] = twin;
            blocks[i].clear();
            if (layout.fits()) {
                layout.blockAddresses[i] = layout.blockAddresses[static_cast<std::size_t>(twin)];
            }
            continue;
        }
        // The same bytes give the same block: the own block of a graphic that has a twin is its twin's.
        if (twin >= 0) {
            blocks[i] = blocks[static_cast<std::size_t>(twin)];
        }
        const std::size_t size = blocks[i].size();
        layout.needed += size;
        if (layout.fits()) {
            if (size > regionSize - layout.used) {
                layout.overflow = static_cast<int>(i);
            } else {
                layout.blockAddresses[i] = regionAddress + layout.used;
                layout.used += static_cast<std::uint32_t>(size);
            }
        }
    }
    layout.blocks = std::move(blocks);
    return layout;
}

int firstUnfaithfulBlock(std::span<const Graphic> graphics, const Twins& twins, const RegionLayout& layout) {
    const auto blockOf = [&layout](std::size_t i) -> const Block& {
        const int owner = layout.sharedTwin[i] < 0 ? static_cast<int>(i) : layout.sharedTwin[i];
        return layout.blocks[static_cast<std::size_t>(owner)];
    };
    for (std::size_t i = 0; i < static_cast<std::size_t>(graphicCount); ++i) {
        const Graphic graphic = graphicOf(graphics, i);
        const Block& block = blockOf(i);
        // The same block bytes for the same graphic bytes decode as they did for the earlier graphic.
        if (const int twin = twins[i]; twin >= 0 && blockOf(static_cast<std::size_t>(twin)) == block) {
            continue;
        }
        const DecodedBlock decoded = decodeBytes(block, static_cast<std::uint32_t>(graphic.size()));
        if (decoded.status != BlockStatus::Ok || decoded.compressedLength != block.size() ||
            !std::equal(decoded.output.begin(), decoded.output.end(), graphic.begin(), graphic.end())) {
            return static_cast<int>(i);
        }
    }
    return graphicCount;
}

} // namespace store

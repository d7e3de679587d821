// Packing graphics into the region, checking what was packed, and laying the packed region into an image.
#include "store/store.h"

#include "platform/platform.h"
#include "store/parallel.h"

#include <algorithm>

namespace store {

namespace {

Graphic graphicOf(std::span<const Graphic> graphics, std::size_t i) {
    return i < graphics.size() ? graphics[i] : Graphic{};
}

// The first earlier graphic with the same bytes as graphic i, or -1. An empty graphic's block is empty: it has
// nothing to share.
int earlierTwin(std::span<const Graphic> graphics, std::size_t i) {
    const Graphic graphic = graphicOf(graphics, i);
    if (graphic.empty()) {
        return -1;
    }
    for (std::size_t j = 0; j < i; ++j) {
        const Graphic other = graphicOf(graphics, j);
        if (other.size() == graphic.size() && other.front() == graphic.front() && other.back() == graphic.back() &&
            std::equal(other.begin(), other.end(), graphic.begin())) {
            return static_cast<int>(j);
        }
    }
    return -1;
}

} // namespace

RegionLayout packRegion(std::span<const Graphic> graphics, const Encode& encode, Sharing sharing) {
    return packRegion(
        graphics, [&encode] { return encode; }, sharing, 1);
}

RegionLayout packRegion(std::span<const Graphic> graphics, const MakeEncode& makeEncode, Sharing sharing,
                        unsigned threads) {
    constexpr std::size_t count = graphicCount;
    // Each graphic without an earlier twin is encoded: in order on one thread, the longest first on more, so that
    // they end together.
    std::array<int, graphicCount> twins{};
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i) {
        twins[i] = earlierTwin(graphics, i);
        if (twins[i] < 0) {
            order.push_back(i);
        }
    }
    if (threads > 1) {
        std::stable_sort(order.begin(), order.end(), [graphics](std::size_t a, std::size_t b) {
            return graphicOf(graphics, a).size() > graphicOf(graphics, b).size();
        });
    }
    std::vector<std::vector<std::uint8_t>> encoded(count);
    inParallel(order.size(), threads, [&] {
        return [&, encode = makeEncode()](std::size_t k) { encoded[order[k]] = encode(graphicOf(graphics, order[k])); };
    });

    RegionLayout layout;
    layout.sharedWith.fill(-1);
    for (std::size_t i = 0; i < count; ++i) {
        const int twin = twins[i];
        if (twin >= 0 && sharing == Sharing::Identical) {
            layout.sharedWith[i] = twin;
            layout.blocks.emplace_back();
            if (layout.fits()) {
                layout.blockAddresses[i] = layout.blockAddresses[static_cast<std::size_t>(twin)];
            }
            continue;
        }
        // The same bytes give the same block: a twin's own copy is made from the earlier one's.
        std::vector<std::uint8_t> block =
            twin >= 0 ? layout.blocks[static_cast<std::size_t>(twin)] : std::move(encoded[i]);
        layout.needed += block.size();
        if (layout.fits()) {
            if (block.size() > regionSize - layout.used) {
                layout.overflow = static_cast<int>(i);
            } else {
                layout.blockAddresses[i] = regionAddress + layout.used;
                layout.used += static_cast<std::uint32_t>(block.size());
            }
        }
        layout.blocks.push_back(std::move(block));
    }
    return layout;
}

int firstUnfaithfulBlock(std::span<const Graphic> graphics, const RegionLayout& layout) {
    const auto blockOf = [&layout](std::size_t i) -> const std::vector<std::uint8_t>& {
        const int owner = layout.sharedWith[i] < 0 ? static_cast<int>(i) : layout.sharedWith[i];
        return layout.blocks[static_cast<std::size_t>(owner)];
    };
    for (std::size_t i = 0; i < static_cast<std::size_t>(graphicCount); ++i) {
        const Graphic graphic = graphicOf(graphics, i);
        const std::vector<std::uint8_t>& block = blockOf(i);
        // The same block bytes for the same graphic bytes decode as they did for the earlier graphic.
        if (const int twin = earlierTwin(graphics, i); twin >= 0 && blockOf(static_cast<std::size_t>(twin)) == block) {
            continue;
        }
        const DecodedBlock decoded = decodeBytes(block, static_cast<std::uint32_t>(graphic.size()));
        if (decoded.status != BlockStatus::Sound || decoded.compressedLength != block.size() ||
            !std::equal(decoded.output.begin(), decoded.output.end(), graphic.begin(), graphic.end())) {
            return static_cast<int>(i);
        }
    }
    return graphicCount;
}

unsigned packingThreads() {
    return std::clamp(platform::usableProcessors(), 1u, maxPackingThreads);
}

std::vector<std::uint8_t> regionBytes(const RegionLayout& layout) {
    std::vector<std::uint8_t> region;
    region.reserve(regionSize);
    for (const std::vector<std::uint8_t>& block : layout.blocks) {
        region.insert(region.end(), block.begin(), block.end());
    }
    region.resize(regionSize, regionFill);
    return region;
}

bool layRegion(std::span<std::uint8_t> cartridge, const RegionLayout& layout) {
    if (!layout.fits() || cartridge.size() < regionOffset + regionSize) {
        return false;
    }
    for (int graphic = 0; graphic < graphicCount; ++graphic) {
        putBlockAddress(cartridge.data() + entryOffset(graphic),
                        layout.blockAddresses[static_cast<std::size_t>(graphic)]);
    }
    // The region's bytes, straight into the image.
    std::uint8_t* at = cartridge.data() + regionOffset;
    for (const std::vector<std::uint8_t>& block : layout.blocks) {
        at = std::copy(block.begin(), block.end(), at);
    }
    std::fill(at, cartridge.data() + regionOffset + regionSize, regionFill);
    return true;
}

} // namespace store

// Packing graphics into the region, and laying the packed region into an image.
#include "store/store.h"

#include <algorithm>

namespace store {

RegionLayout packRegion(std::span<const std::vector<std::uint8_t>> graphics, const Encode& encode) {
    RegionLayout layout;
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        std::vector<std::uint8_t> block = encode(graphics[i]);
        if (block.size() > regionSize - layout.used) {
            layout.overflow = static_cast<int>(i);
            return layout;
        }
        layout.blockAddresses[i] = regionAddress + layout.used;
        layout.used += static_cast<std::uint32_t>(block.size());
        layout.blocks.push_back(std::move(block));
    }
    return layout;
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
    const std::vector<std::uint8_t> region = regionBytes(layout);
    std::copy(region.begin(), region.end(), cartridge.begin() + regionOffset);
    return true;
}

} // namespace store

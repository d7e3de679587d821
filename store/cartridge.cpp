// The region and the block addresses laid into an image's cartridge data.
#include "store/cartridge.h"

#include <algorithm>

namespace store {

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
    for (const Block& block : layout.blocks) {
        at = std::copy(block.begin(), block.end(), at);
    }
    std::fill(at, cartridge.data() + regionOffset + regionSize, regionFill);
    return true;
}

} // namespace store

// What the packing tests share: graphics of one length, their views, and their blocks laid out on the test's thread.
#pragma once

#include "encoder/pool.h"
#include "inputs.h"
#include "store/store.h"
#include "support.h"

#include <vector>

namespace packing {

using testing_support::Bytes;
using Graphics = std::vector<Bytes>;

inline Graphics graphicsOfLength(std::size_t length) {
    Graphics graphics;
    for (int i = 0; i < store::graphicCount; ++i) {
        graphics.push_back(samples::randomBytes(length, static_cast<std::uint32_t>(i) + 1));
    }
    return graphics;
}

inline std::vector<store::Graphic> viewsOf(const Graphics& graphics) {
    return std::vector<store::Graphic>(graphics.begin(), graphics.end());
}

// Each graphic's block from `encode` on this thread, those of graphics with a twin left to the layout, laid out.
inline store::RegionLayout packed(const Graphics& graphics, const encoder::EncoderPool::Encode& encode,
                                  store::Sharing sharing = store::Sharing::None) {
    const std::vector<store::Graphic> views = viewsOf(graphics);
    const store::Twins twins = store::twinsOf(views);
    std::vector<store::Block> blocks;
    for (const store::Graphic graphic : store::withoutTwins(views, twins)) {
        blocks.push_back(encode(graphic));
    }
    return store::layOut(std::move(blocks), twins, sharing);
}

} // namespace packing

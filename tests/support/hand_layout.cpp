// The hand-written layout of the region and the pointer table.
#include "hand_layout.h"

#include "encoder/encoder.h"
#include "plain_scan.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testing_support {

namespace {

// The image format's numbers, written out here on purpose rather than taken from the program's code.
constexpr int graphics = 184;
constexpr std::uint32_t regionStart = 0xCE2700;
constexpr std::uint32_t regionBytes = 0xA6400;
constexpr std::size_t tableFileOffset = 0xE993;
constexpr std::size_t regionFileOffset = 0xE2700;
constexpr std::size_t copierHeader = 512;

} // namespace

bool HandLayout::fits() const {
    return needed <= regionBytes;
}

std::uint32_t HandLayout::end() const {
    return regionStart + static_cast<std::uint32_t>(needed);
}

HandLayout layOutByHand(const std::vector<Bytes>& inputs, const MakeBlock& makeBlock, bool shareIdentical) {
    HandLayout layout;
    for (std::size_t i = 0; i < graphics; ++i) {
        const Bytes graphic = i < inputs.size() ? inputs[i] : Bytes();
        int shared = -1;
        for (std::size_t j = 0; shareIdentical && !graphic.empty() && j < i && shared < 0; ++j) {
            if (inputs[j] == graphic) {
                shared = static_cast<int>(j);
            }
        }
        layout.sharedTwin.push_back(shared);
        if (shared >= 0) {
            layout.addresses.push_back(layout.addresses[static_cast<std::size_t>(shared)]);
            layout.blocks.emplace_back();
            continue;
        }
        layout.addresses.push_back(regionStart + static_cast<std::uint32_t>(layout.needed));
        layout.blocks.push_back(makeBlock(graphic));
        layout.needed += layout.blocks.back().size();
    }
    return layout;
}

namespace {

// The last layout made of each kind, kept: a test that asks for the progress lines and the image of the same
// graphics scans them once.
HandLayout remembered(const std::vector<Bytes>& inputs, bool compact) {
    static std::vector<Bytes> lastInputs[2];
    static HandLayout lastLayout[2];
    const int kind = compact ? 1 : 0;
    if (lastLayout[kind].addresses.empty() || lastInputs[kind] != inputs) {
        lastLayout[kind] =
            compact
                ? layOutByHand(
                      inputs, [](std::span<const std::uint8_t> graphic) { return encodeSmallestBlock(graphic); }, true)
                : layOutByHand(inputs,
                               [](std::span<const std::uint8_t> graphic) { return plain::encodeBlock(graphic); });
        lastInputs[kind] = inputs;
    }
    return lastLayout[kind];
}

} // namespace

HandLayout classicByHand(const std::vector<Bytes>& inputs) {
    return remembered(inputs, false);
}

HandLayout compactByHand(const std::vector<Bytes>& inputs) {
    return remembered(inputs, true);
}

std::string progressOf(const HandLayout& layout, int count) {
    std::string text;
    std::uint32_t next = regionStart;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        char line[96];
        if (const int shared = layout.sharedTwin[i]; shared >= 0) {
            std::snprintf(line, sizeof line, "grafico_%03zu.bin \xE9 igual a grafico_%03d.bin: usa o mesmo bloco.\n", i,
                          shared);
            text += line;
        } else {
            next = layout.addresses[i] + static_cast<std::uint32_t>(layout.blocks[i].size());
        }
        std::snprintf(line, sizeof line, "posBuff: %06x\n", next);
        text += line;
    }
    return text;
}

Bytes withLayout(Bytes image, bool header, const HandLayout& layout) {
    if (!layout.fits()) {
        throw std::invalid_argument("withLayout: the blocks do not fit the region");
    }
    const std::size_t shift = header ? copierHeader : 0;
    if (image.size() < shift + regionFileOffset + regionBytes) {
        throw std::invalid_argument("withLayout: the image does not hold the region");
    }
    for (std::size_t i = 0; i < graphics; ++i) {
        const std::uint32_t address = layout.addresses[i];
        std::uint8_t* entry = image.data() + shift + tableFileOffset + 5 * i;
        entry[0] = static_cast<std::uint8_t>(address);
        entry[1] = static_cast<std::uint8_t>(address >> 8);
        entry[2] = static_cast<std::uint8_t>(address >> 16);
    }
    const auto region = image.begin() + static_cast<std::ptrdiff_t>(shift + regionFileOffset);
    auto at = region;
    for (const Bytes& block : layout.blocks) {
        at = std::copy(block.begin(), block.end(), at);
    }
    std::fill(at, region + regionBytes, std::uint8_t{0xFF});
    return image;
}

} // namespace testing_support

// A sheet's colours back to their indices: by a small table of the entries' colours, by the picture's palette
// where it starts with the entries, and a byte of packed samples at a time. Used by sheets::graphicOf alone.
#pragma once

#include "converter/sheets.h"
#include "palette/palette.h"
#include "png/png.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sheets {

// A pixel that has no index: a colour of none of the entries, or partly transparent.
constexpr int notInColours = -1;
constexpr int notOpaque = -2;

// A PNG colour's index among a sheet's entries (palette::Lookup), exact matches only: a wholly transparent pixel
// is index 0, a partly transparent one none, and a colour none unless its channels are 8-bit ones.
class ColourIndex {
public:
    explicit ColourIndex(std::span<const palette::Rgb> entries) : lookup_(entries) {}

    int indexOf(const png::Colour& colour) const {
        if (colour.alpha == 0) {
            return 0;
        }
        if (colour.alpha != 0xFFFF) {
            return notOpaque;
        }
        // A channel of 8 bits is 257 times itself at 16 bits: no other 16-bit value is one of the entries.
        if (colour.red % 257 != 0 || colour.green % 257 != 0 || colour.blue % 257 != 0) {
            return notInColours;
        }
        const std::optional<std::size_t> index =
            lookup_.indexOf({static_cast<std::uint8_t>(colour.red / 257), static_cast<std::uint8_t>(colour.green / 257),
                             static_cast<std::uint8_t>(colour.blue / 257)});
        return index ? static_cast<int>(*index) : notInColours;
    }

private:
    palette::Lookup lookup_;
};

// Whether an indexed picture's palette starts with exactly the entries, opaque: its pixels are then their indices.
inline bool paletteStartsWith(const png::Picture& picture, std::span<const palette::Rgb> entries) {
    if (picture.header.colourType != png::ColourType::Indexed || picture.palette.size() < entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (picture.palette[i] != pngColourOf(entries[i])) {
            return false;
        }
    }
    return true;
}

// For pictures of one sample a pixel of up to 8 bits, each value a byte of a row can have, mapped once: the
// indices of the pixels it holds, the leftmost first in memory, and whether any of them has no index.
struct ByteIndices {
    unsigned pixels = 1; // pixels a byte holds
    std::array<std::uint64_t, 256> indices{};
    std::array<std::uint8_t, 256> faulty{};
};

inline ByteIndices byteIndices(const png::Picture& picture, const ColourIndex& lookup, bool byIndex,
                               std::size_t entries) {
    const unsigned depth = picture.header.bitDepth;
    ByteIndices map;
    map.pixels = 8 / depth;
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned k = 0; k < map.pixels; ++k) {
            const auto sample = static_cast<std::uint16_t>(byte >> (8 - depth * (k + 1)) & ((1u << depth) - 1));
            const png::Colour colour = png::colourOfSample(picture, sample);
            const int index = byIndex && sample < entries && colour.alpha == 0xFFFF ? sample : lookup.indexOf(colour);
            const unsigned lane = std::endian::native == std::endian::little ? k : 7 - k;
            map.indices[byte] |= std::uint64_t{index >= 0 ? static_cast<unsigned>(index) : 0u} << (8 * lane);
            map.faulty[byte] = static_cast<std::uint8_t>(map.faulty[byte] | (index < 0 ? 1 : 0));
        }
    }
    return map;
}

} // namespace sheets

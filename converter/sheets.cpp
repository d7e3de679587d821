// Graphic files to grey sheets in PNG and back, each colour mapped to its index by value.
#include "converter/sheets.h"

#include "tiles/tiles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace sheets {

namespace {

std::string recordText(int bitsPerPixel, std::size_t length) {
    return "bpp=" + std::to_string(bitsPerPixel) + " bytes=" + std::to_string(length);
}

// A number that stands alone after `name` in `text` ("bpp=4"), the rest of the text after it.
bool readField(std::string_view& text, std::string_view name, std::uint64_t& value) {
    if (!text.starts_with(name)) {
        return false;
    }
    text.remove_prefix(name.size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// What a pixel's colour is on the sheet: the index of its grey, or why it has none.
constexpr int notGrey = -1;
constexpr int notOpaque = -2;
int indexOfColour(const png::Colour& colour, int bitsPerPixel) {
    if (colour.alpha != 0xFFFF) {
        return notOpaque;
    }
    // A grey of 8 bits is 257 times itself at 16 bits: no other 16-bit value is one of the greys.
    if (colour.red != colour.green || colour.green != colour.blue || colour.red % 257 != 0) {
        return notGrey;
    }
    const int level = colour.red / 257;
    return level % greyStep(bitsPerPixel) == 0 ? level / greyStep(bitsPerPixel) : notGrey;
}

// For pictures of one sample a pixel of up to 8 bits, each value a byte of a row can have, mapped once: the
// indices of the pixels it holds, the leftmost first in memory, and whether any of them has no index.
struct ByteIndices {
    unsigned pixels = 1; // pixels a byte holds
    std::array<std::uint64_t, 256> indices{};
    std::array<std::uint8_t, 256> faulty{};
};

ByteIndices byteIndices(const png::Picture& picture, int bitsPerPixel) {
    const unsigned depth = picture.header.bitDepth;
    ByteIndices map;
    map.pixels = 8 / depth;
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned k = 0; k < map.pixels; ++k) {
            const auto sample = static_cast<std::uint16_t>(byte >> (8 - depth * (k + 1)) & ((1u << depth) - 1));
            const int index = indexOfColour(png::colourOfSample(picture, sample), bitsPerPixel);
            const unsigned lane = std::endian::native == std::endian::little ? k : 7 - k;
            map.indices[byte] |= std::uint64_t{index >= 0 ? static_cast<unsigned>(index) : 0u} << (8 * lane);
            map.faulty[byte] = static_cast<std::uint8_t>(map.faulty[byte] | (index < 0 ? 1 : 0));
        }
    }
    return map;
}

FromPng refused(FromPng::Outcome outcome) {
    FromPng result;
    result.outcome = outcome;
    return result;
}

} // namespace

std::optional<std::vector<std::uint8_t>> pngOf(std::span<const std::uint8_t> bytes, int bitsPerPixel) {
    const std::size_t tiles = tiles::wholeTiles(bytes.size(), bitsPerPixel);
    if (tiles == 0 || tiles::sheetHeight(tiles) > png::maxFieldValue) {
        return std::nullopt;
    }
    png::IndexedPicture picture;
    picture.width = tiles::sheetWidth;
    picture.height = static_cast<std::uint32_t>(tiles::sheetHeight(tiles));
    picture.bitDepth = static_cast<std::uint8_t>(bitsPerPixel);
    const std::size_t rowBytes = tiles::sheetWidth * static_cast<std::size_t>(bitsPerPixel) / 8;
    std::vector<std::uint8_t> rows(rowBytes * picture.height, 0);
    tiles::packedSheetOf(bytes, bitsPerPixel, rows);
    for (int index = 0; index < 1 << bitsPerPixel; ++index) {
        const auto level = static_cast<std::uint16_t>(greyLevel(bitsPerPixel, index) * 257);
        picture.palette.push_back({level, level, level, 0xFFFF});
    }
    picture.texts.push_back({textKeyword, recordText(bitsPerPixel, bytes.size())});
    picture.rows = rows;
    return png::writeIndexed(picture);
}

Recorded recordedIn(const png::Picture& picture) {
    Recorded recorded;
    for (const png::Text& text : picture.texts) {
        if (text.keyword != textKeyword || recorded.state == Recorded::State::Damaged) {
            continue;
        }
        std::string_view value = text.text;
        if (value.starts_with(layerRecord)) {
            recorded = {Recorded::State::Layer};
            break;
        }
        std::uint64_t bits = 0;
        std::uint64_t length = 0;
        if (readField(value, "bpp=", bits) && readField(value, " bytes=", length) && value.empty() && bits <= 8 &&
            tiles::isDepth(static_cast<int>(bits))) {
            recorded = {Recorded::State::Read, static_cast<int>(bits), length};
        } else {
            recorded = {Recorded::State::Damaged};
        }
    }
    return recorded;
}

FromPng graphicOf(std::span<const std::uint8_t> pngFile, std::span<const std::uint8_t> old, int bitsPerPixel) {
    png::Picture picture;
    FromPng result;
    result.damage = png::readChunks(pngFile, picture);
    if (result.damage != png::Status::Ok) {
        result.outcome = FromPng::Outcome::Damaged;
        return result;
    }
    result.recorded = recordedIn(picture);
    const bool recorded = result.recorded.state == Recorded::State::Read;
    if (result.recorded.state == Recorded::State::Layer) {
        result.outcome = FromPng::Outcome::Layer;
        return result;
    }
    if (result.recorded.state == Recorded::State::Damaged) {
        result.outcome = FromPng::Outcome::BadRecord;
        return result;
    }
    if (recorded && result.recorded.bitsPerPixel != bitsPerPixel) {
        result.outcome = FromPng::Outcome::OtherDepth;
        return result;
    }
    if (recorded && result.recorded.length != old.size()) {
        result.outcome = FromPng::Outcome::OtherLength;
        return result;
    }
    const std::size_t tiles = tiles::wholeTiles(old.size(), bitsPerPixel);
    if (tiles == 0) {
        return refused(FromPng::Outcome::NoTiles);
    }
    // The size is checked before the pixels are inflated: no more is allocated than the graphic file needs.
    result.width = picture.header.width;
    result.height = picture.header.height;
    result.neededHeight = tiles::sheetHeight(tiles);
    if (result.width != tiles::sheetWidth || result.height != result.neededHeight) {
        result.outcome = FromPng::Outcome::OtherSize;
        return result;
    }
    result.damage = png::decodePixels(picture);
    if (result.damage != png::Status::Ok) {
        result.outcome = FromPng::Outcome::Damaged;
        return result;
    }

    // Pictures of one sample a pixel of up to 8 bits map a byte of their rows at a time; others each pixel's colour.
    const png::Header& header = picture.header;
    const bool oneSample = png::channels(header.colourType) == 1 && header.bitDepth <= 8;
    const ByteIndices map = oneSample ? byteIndices(picture, bitsPerPixel) : ByteIndices{};
    const auto indexAt = [&](std::uint32_t x, std::uint32_t y) {
        return indexOfColour(png::colourAt(picture, x, y), bitsPerPixel);
    };
    // 8 bytes of room after the last row, for the whole words that a row's last byte is written as.
    std::vector<std::uint8_t> sheet(std::size_t{result.width} * result.height + sizeof(std::uint64_t));
    for (std::uint32_t y = 0; y < result.height; ++y) {
        // The cells of this row that belong to tiles: all of them but in a last row that is not full.
        const std::size_t tilesBefore = std::size_t{y} / tiles::tileSide * tiles::tilesPerRow;
        const auto cells = static_cast<std::uint32_t>(std::min<std::size_t>(tiles - tilesBefore, tiles::tilesPerRow) *
                                                      tiles::tileSide);
        std::uint8_t* out = sheet.data() + std::size_t{y} * result.width;
        bool faulty = false;
        if (oneSample) {
            const std::span<const std::uint8_t> row = png::rowAt(picture, y);
            const std::size_t cellBytes = cells / map.pixels; // cells come in tiles, 8 pixels, whole bytes
            unsigned faults = 0;
            for (std::size_t i = 0; i < row.size(); ++i) {
                std::memcpy(out + i * map.pixels, &map.indices[row[i]], sizeof(std::uint64_t));
                if (i < cellBytes) {
                    faults |= map.faulty[row[i]];
                } else {
                    result.paddingUsed = result.paddingUsed || map.faulty[row[i]] != 0;
                }
            }
            faulty = faults != 0;
            result.paddingUsed = result.paddingUsed || std::any_of(out + cells, out + result.width,
                                                                   [](std::uint8_t index) { return index != 0; });
        } else {
            for (std::uint32_t x = 0; x < result.width; ++x) {
                const int index = indexAt(x, y);
                faulty = faulty || (x < cells && index < 0);
                result.paddingUsed = result.paddingUsed || (x >= cells && index != 0);
                out[x] = static_cast<std::uint8_t>(index);
            }
        }
        if (faulty) {
            std::uint32_t x = 0;
            while (indexAt(x, y) >= 0) {
                ++x;
            }
            result.outcome = indexAt(x, y) == notOpaque ? FromPng::Outcome::NotOpaque : FromPng::Outcome::NotGrey;
            result.x = x;
            result.y = y;
            result.colour = png::colourAt(picture, x, y);
            result.indexed = header.colourType == png::ColourType::Indexed;
            result.index = oneSample ? png::sampleAt(picture, x, y, 0) : 0;
            result.sixteenBits = header.bitDepth == 16;
            return result;
        }
    }
    result.bytes.assign(old.begin(), old.end());
    tiles::tilesOf(sheet, bitsPerPixel, std::span(result.bytes).first(tiles * tiles::tileBytes(bitsPerPixel)));
    return result;
}

} // namespace sheets

// Graphic files to sheets in PNG and back, each colour mapped to its index by the picture's palette or by value.
#include "converter/sheets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

namespace sheets {

namespace {

// A pixel that has no index: a colour of none of the entries, or partly transparent.
constexpr int notInColours = -1;
constexpr int notOpaque = -2;

// A colour's index among a sheet's entries, exact matches only: a small open-addressed table of the entries'
// 24-bit colours, so that a picture of millions of RGB pixels costs a multiply and a probe or two a pixel.
class ColourIndex {
public:
    explicit ColourIndex(std::span<const palette::Rgb> entries) {
        slots_.fill(empty);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint32_t key = keyOf(entries[i]);
            std::size_t slot = slotOf(key);
            while (slots_[slot] != empty && slots_[slot] >> 8 != key) {
                slot = (slot + 1) % slotCount;
            }
            if (slots_[slot] == empty) { // the first entry of a colour wins
                slots_[slot] = std::uint64_t{key} << 8 | i;
            }
        }
    }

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
        const std::uint32_t key = static_cast<std::uint32_t>(colour.red / 257) << 16 |
                                  static_cast<std::uint32_t>(colour.green / 257) << 8 |
                                  static_cast<std::uint32_t>(colour.blue / 257);
        for (std::size_t slot = slotOf(key);; slot = (slot + 1) % slotCount) {
            if (slots_[slot] == empty) {
                return notInColours;
            }
            if (slots_[slot] >> 8 == key) {
                return static_cast<int>(slots_[slot] & 0xFF);
            }
        }
    }

private:
    static constexpr std::size_t slotBits = 9; // twice the most entries: probes stay short
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;
    static_assert(slotCount >= 2 * palette::mostColours);
    static constexpr std::uint64_t empty = ~std::uint64_t{0};

    static std::uint32_t keyOf(const palette::Rgb& c) {
        return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
    static std::size_t slotOf(std::uint32_t key) {
        return static_cast<std::size_t>((key * 2654435761u) >> (32 - slotBits));
    }
    std::array<std::uint64_t, slotCount> slots_{};
};

// Whether an indexed picture's palette starts with exactly the entries, opaque: its pixels are then their indices.
bool paletteStartsWith(const png::Picture& picture, std::span<const palette::Rgb> entries) {
    if (picture.header.colourType != png::ColourType::Indexed || picture.palette.size() < entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const png::Colour& c = picture.palette[i];
        if (c != png::Colour{static_cast<std::uint16_t>(entries[i].r * 257),
                             static_cast<std::uint16_t>(entries[i].g * 257),
                             static_cast<std::uint16_t>(entries[i].b * 257), 0xFFFF}) {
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

ByteIndices byteIndices(const png::Picture& picture, const ColourIndex& lookup, bool byIndex, std::size_t entries) {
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

} // namespace

std::vector<palette::Rgb> greys(int bitsPerPixel) {
    std::vector<palette::Rgb> entries;
    for (int index = 0; index < 1 << bitsPerPixel; ++index) {
        const std::uint8_t level = greyLevel(bitsPerPixel, index);
        entries.push_back({level, level, level});
    }
    return entries;
}

std::optional<std::vector<std::uint8_t>> pngOf(std::span<const std::uint8_t> bytes, int bitsPerPixel,
                                               const tiles::Arrangement& arrangement,
                                               std::span<const palette::Rgb> colours) {
    const std::size_t tiles = tiles::wholeTiles(bytes.size(), bitsPerPixel);
    const std::uint64_t height = tiles::sheetHeight(tiles, arrangement);
    if (tiles == 0 || height == 0 || height > png::maxFieldValue) {
        return std::nullopt;
    }
    png::IndexedPicture picture;
    picture.width = tiles::sheetWidthOf(arrangement);
    picture.height = static_cast<std::uint32_t>(height);
    picture.bitDepth = static_cast<std::uint8_t>(bitsPerPixel);
    const std::size_t rowBytes = picture.width * static_cast<std::size_t>(bitsPerPixel) / 8;
    std::vector<std::uint8_t> rows(rowBytes * picture.height, 0);
    tiles::packedSheetOf(bytes, bitsPerPixel, rows, arrangement);
    const std::vector<palette::Rgb> entries =
        colours.empty() ? greys(bitsPerPixel) : std::vector<palette::Rgb>(colours.begin(), colours.end());
    for (const palette::Rgb& c : entries) {
        picture.palette.push_back({static_cast<std::uint16_t>(c.r * 257), static_cast<std::uint16_t>(c.g * 257),
                                   static_cast<std::uint16_t>(c.b * 257), 0xFFFF});
    }
    const record::Sheet sheet{bitsPerPixel, bytes.size(), arrangement,
                              std::vector<palette::Rgb>(colours.begin(), colours.end())};
    picture.texts.push_back({record::keyword, record::textOf(sheet)});
    picture.texts.push_back({record::commentKeyword, record::textOf(sheet)});
    picture.rows = rows;
    return png::writeIndexed(picture);
}

int shownDepth(const png::Picture& picture) {
    const int depth = picture.header.bitDepth;
    if (picture.header.colourType != png::ColourType::Indexed || !tiles::isDepth(depth) ||
        picture.palette.size() != std::size_t{1} << depth) {
        return 0;
    }
    std::vector<png::Colour> entries = picture.palette;
    const auto key = [](const png::Colour& c) { return std::tuple(c.red, c.green, c.blue, c.alpha); };
    std::sort(entries.begin(), entries.end(),
              [&](const png::Colour& a, const png::Colour& b) { return key(a) < key(b); });
    return std::adjacent_find(entries.begin(), entries.end()) == entries.end() ? depth : 0;
}

FromPng graphicOf(std::span<const std::uint8_t> pngFile, std::span<const std::uint8_t> old, int bitsPerPixel,
                  const Given& given) {
    using Outcome = FromPng::Outcome;
    using State = record::Recorded::State;
    png::Picture picture;
    FromPng result;
    const auto refuse = [&result](Outcome outcome) {
        result.outcome = outcome;
        return result;
    };
    result.damage = png::readChunks(pngFile, picture);
    if (result.damage != png::Status::Ok) {
        result.unknownChunk = picture.unknownChunk;
        return refuse(Outcome::Damaged);
    }
    result.recorded = record::recordedIn(picture);
    const record::Sheet& recorded = result.recorded.sheet;
    const bool hasRecord = result.recorded.state == State::Read;
    if (result.recorded.state == State::Damaged) {
        return refuse(Outcome::BadRecord);
    }
    if (result.recorded.state == State::Map) {
        return refuse(Outcome::MapPicture);
    }
    if (result.recorded.state == State::Layer) {
        return refuse(Outcome::LayerPicture);
    }
    // Another file's picture is that before it is of another depth: no depth would make it this file's.
    if (hasRecord && recorded.length != old.size()) {
        return refuse(Outcome::OtherLength);
    }
    result.shownByRecord = hasRecord;
    result.shownDepth = hasRecord ? recorded.bitsPerPixel : shownDepth(picture);
    if (bitsPerPixel != 0 && result.shownDepth != 0 && result.shownDepth != bitsPerPixel) {
        return refuse(Outcome::OtherDepth);
    }
    if (bitsPerPixel == 0 && result.shownDepth == 0) {
        return refuse(Outcome::NoDepth);
    }
    bitsPerPixel = bitsPerPixel != 0 ? bitsPerPixel : result.shownDepth;
    result.bitsPerPixel = bitsPerPixel;
    if (hasRecord && given.arrangementGiven && given.arrangement != recorded.arrangement) {
        return refuse(Outcome::OtherArrangement);
    }
    const tiles::Arrangement arrangement = hasRecord ? recorded.arrangement : given.arrangement;
    std::vector<palette::Rgb> entries;
    if (hasRecord) {
        result.colours = recorded.colours.empty() ? Colours::Greys : Colours::Recorded;
        entries = recorded.colours.empty() ? greys(bitsPerPixel) : recorded.colours;
        result.givenDiffer = !given.colours.empty() && given.colours != entries;
    } else {
        result.colours = given.colours.empty() ? Colours::Greys : Colours::Given;
        entries = given.colours.empty() ? greys(bitsPerPixel) : given.colours;
    }
    const std::size_t tiles = tiles::wholeTiles(old.size(), bitsPerPixel);
    if (tiles == 0) {
        return refuse(Outcome::NoTiles);
    }
    // The size is checked before the pixels are inflated: no more is allocated than the graphic file needs.
    result.width = picture.header.width;
    result.height = picture.header.height;
    result.neededWidth = tiles::sheetWidthOf(arrangement);
    result.neededHeight = tiles::sheetHeight(tiles, arrangement);
    if (result.width != result.neededWidth || result.height != result.neededHeight) {
        // A size that another BPP gives this file (a picture taken back with the wrong BPP) is said.
        for (const int depth : {2, 4, 8}) {
            const std::size_t tilesThere = tiles::wholeTiles(old.size(), depth);
            if (depth != bitsPerPixel && tilesThere > 0 && result.width == result.neededWidth &&
                result.height == tiles::sheetHeight(tilesThere, arrangement)) {
                result.sizeFits.push_back(depth);
            }
        }
        return refuse(Outcome::OtherSize);
    }
    result.damage = png::decodePixels(picture);
    if (result.damage != png::Status::Ok) {
        return refuse(Outcome::Damaged);
    }

    // Pictures of one sample a pixel of up to 8 bits map a byte of their rows at a time; others each pixel's colour.
    const png::Header& header = picture.header;
    const ColourIndex lookup(entries);
    const bool oneSample = png::channels(header.colourType) == 1 && header.bitDepth <= 8;
    const bool byIndex = paletteStartsWith(picture, entries);
    const ByteIndices map = oneSample ? byteIndices(picture, lookup, byIndex, entries.size()) : ByteIndices{};
    const auto indexAt = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint16_t sample = oneSample ? png::sampleAt(picture, x, y, 0) : 0;
        const png::Colour colour = png::colourAt(picture, x, y);
        return byIndex && sample < entries.size() && colour.alpha == 0xFFFF ? sample : lookup.indexOf(colour);
    };
    // Which cells of a row of tiles hold a tile: all of them but in the last row of blocks.
    const auto columns = static_cast<std::size_t>(arrangement.tilesPerRow);
    std::vector<std::uint8_t> isTile(columns);
    // 8 bytes of room after the last row, for the whole words that a row's last byte is written as.
    std::vector<std::uint8_t> sheet(std::size_t{result.width} * result.height + sizeof(std::uint64_t));
    for (std::uint32_t y = 0; y < result.height; ++y) {
        if (y % tiles::tileSide == 0) {
            for (std::size_t column = 0; column < columns; ++column) {
                isTile[column] = tiles::tileAt(column, y / tiles::tileSide, arrangement) < tiles ? 1 : 0;
            }
        }
        const auto inTile = [&](std::size_t x) { return isTile[x / tiles::tileSide] != 0; };
        std::uint8_t* out = sheet.data() + std::size_t{y} * result.width;
        bool faulty = false;
        if (oneSample) {
            const std::span<const std::uint8_t> row = png::rowAt(picture, y);
            for (std::size_t i = 0; i < row.size(); ++i) {
                std::memcpy(out + i * map.pixels, &map.indices[row[i]], sizeof(std::uint64_t));
                // A cell is 8 pixels, whole bytes at every depth: one byte lies in one cell.
                if (inTile(i * map.pixels)) {
                    faulty = faulty || map.faulty[row[i]] != 0;
                } else {
                    result.paddingUsed = result.paddingUsed || map.faulty[row[i]] != 0 ||
                                         std::any_of(out + i * map.pixels, out + (i + 1) * map.pixels,
                                                     [](std::uint8_t index) { return index != 0; });
                }
            }
        } else {
            for (std::uint32_t x = 0; x < result.width; ++x) {
                const int index = indexAt(x, y);
                faulty = faulty || (inTile(x) && index < 0);
                result.paddingUsed = result.paddingUsed || (!inTile(x) && index != 0);
                out[x] = static_cast<std::uint8_t>(index);
            }
        }
        if (faulty) {
            std::uint32_t x = 0;
            while (!inTile(x) || indexAt(x, y) >= 0) {
                ++x;
            }
            result.outcome = indexAt(x, y) == notOpaque ? Outcome::NotOpaque : Outcome::NotInColours;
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
    tiles::tilesOf(sheet, bitsPerPixel, std::span(result.bytes).first(tiles * tiles::tileBytes(bitsPerPixel)),
                   arrangement);
    return result;
}

Changes changesBetween(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int bitsPerPixel) {
    Changes changes;
    const std::size_t size = tiles::tileBytes(bitsPerPixel);
    const std::size_t count = tiles::wholeTiles(std::min(before.size(), after.size()), bitsPerPixel);
    for (std::size_t tile = 0; tile < count; ++tile) {
        const std::span<const std::uint8_t> was = before.subspan(tile * size, size);
        const std::span<const std::uint8_t> is = after.subspan(tile * size, size);
        if (std::equal(was.begin(), was.end(), is.begin())) {
            continue; // most tiles of an edit: only those whose bytes differ are drawn
        }
        std::array<std::uint8_t, 64> old{}, now{};
        tiles::pixelsOfTile(was, bitsPerPixel, old);
        tiles::pixelsOfTile(is, bitsPerPixel, now);
        for (std::size_t i = 0; i < old.size(); ++i) {
            changes.pixels += old[i] != now[i] ? 1u : 0u;
        }
        ++changes.tiles;
    }
    return changes;
}

} // namespace sheets

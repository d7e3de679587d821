// Graphic files to sheets in PNG and back, each colour mapped to its index by the picture's palette or by value.
#include "converter/sheets.h"

#include "converter/indices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

namespace sheets {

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
        picture.palette.push_back(pngColourOf(c));
    }
    const record::Sheet sheet{bitsPerPixel, bytes.size(), arrangement,
                              std::vector<palette::Rgb>(colours.begin(), colours.end())};
    const std::string text = record::textOf(sheet);
    picture.texts.push_back({record::keyword, text});
    picture.texts.push_back({record::commentKeyword, text}); // kept by editors that drop ours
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

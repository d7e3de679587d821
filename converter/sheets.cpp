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
        // Without a record, a picture drawn with another -largura (and -png's plain blocks) is said to be so.
        const std::uint32_t across = result.width / tiles::tileSide;
        if (result.sizeFits.empty() && !hasRecord && result.width % tiles::tileSide == 0 && across >= 1 &&
            across <= static_cast<std::uint32_t>(tiles::maxTilesPerRow) &&
            static_cast<int>(across) != arrangement.tilesPerRow) {
            const tiles::Arrangement wider{static_cast<int>(across), 1, 1};
            for (const int depth : {bitsPerPixel, 2, 4, 8}) {
                const std::size_t tilesThere = tiles::wholeTiles(old.size(), depth);
                if (result.widthFits == 0 && tilesThere > 0 && result.height == tiles::sheetHeight(tilesThere, wider)) {
                    result.widthFits = static_cast<int>(across);
                    result.widthFitsDepth = depth;
                }
            }
        }
        return refuse(Outcome::OtherSize);
    }
    // The pixels are read a row at a time as they inflate and laid into the tiles a row of tiles at a time, so that
    // no stage holds the whole picture in any of its forms. An interlaced picture's rows come pass after pass: its
    // indices wait, packed at the graphic's depth (the size of its tiles), until the last pass has come.
    const png::Header& header = picture.header;
    const ColourIndex lookup(entries);
    const bool oneSample = png::channels(header.colourType) == 1 && header.bitDepth <= 8;
    const bool byIndex = paletteStartsWith(picture, entries);
    const ByteIndices map =
        oneSample && !header.interlaced ? byteIndices(picture, lookup, byIndex, entries.size()) : ByteIndices{};
    // The index of pixel i of a row the reader gave.
    const auto indexIn = [&](std::span<const std::uint8_t> row, std::uint32_t i) {
        const std::uint16_t sample = oneSample ? png::sampleIn(header, row, i, 0) : 0;
        const png::Colour colour = png::colourIn(picture, row, i);
        return byIndex && sample < entries.size() && colour.alpha == 0xFFFF ? sample : lookup.indexOf(colour);
    };
    // Whether the cell of pixel (x, y) holds a tile: all of them but in the last row of blocks.
    const std::size_t wholeRows = tiles / static_cast<std::size_t>(arrangement.tilesPerRow * arrangement.blockHeight) *
                                  static_cast<std::size_t>(arrangement.blockHeight);
    const auto inTile = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t row = y / tiles::tileSide;
        return row < wholeRows || tiles::tileAt(x / tiles::tileSide, row, arrangement) < tiles;
    };
    // The first pixel at fault, from the top, left to right.
    bool faulty = false;
    const auto fault = [&](std::span<const std::uint8_t> row, std::uint32_t i, std::uint32_t x, std::uint32_t y,
                           int index) {
        if (faulty && (y > result.y || (y == result.y && x > result.x))) {
            return;
        }
        faulty = true;
        result.outcome = index == notOpaque ? Outcome::NotOpaque : Outcome::NotInColours;
        result.x = x;
        result.y = y;
        result.colour = png::colourIn(picture, row, i);
        result.indexed = header.colourType == png::ColourType::Indexed;
        result.index = oneSample ? png::sampleIn(header, row, i, 0) : 0;
        result.sixteenBits = header.bitDepth == 16;
    };
    const std::size_t width = result.width;
    result.bytes.assign(old.begin(), old.end());
    const std::span<std::uint8_t> out = std::span(result.bytes).first(tiles * tiles::tileBytes(bitsPerPixel));
    // A row of tiles of indices, one byte a pixel, with 8 bytes of room after it for the whole words that a row's
    // last byte is written as.
    std::vector<std::uint8_t> band(width * tiles::tileSide + sizeof(std::uint64_t));
    // An interlaced picture's indices, packed at the graphic's depth, rows `pitch` bytes apart.
    const std::size_t pitch = width * static_cast<std::size_t>(bitsPerPixel) / 8;
    std::vector<std::uint8_t> packed(header.interlaced ? pitch * result.height : 0);
    const auto depth = static_cast<unsigned>(bitsPerPixel);

    png::RowReader reader(picture);
    png::RowReader::Row row;
    while (reader.next(row)) {
        const std::uint32_t y = row.y;
        if (faulty && !header.interlaced) {
            continue; // the first fault is found; the rest of the data is still read, for its damage comes first
        }
        if (header.interlaced) {
            for (std::uint32_t i = 0; i < row.width; ++i) {
                const std::uint32_t x = row.firstX + i * row.stepX;
                const int index = indexIn(row.bytes, i);
                if (!inTile(x, y)) {
                    result.paddingUsed = result.paddingUsed || index != 0;
                } else if (index < 0) {
                    fault(row.bytes, i, x, y, index);
                } else {
                    const std::size_t bit = std::size_t{x} * depth;
                    packed[y * pitch + bit / 8] = static_cast<std::uint8_t>(
                        packed[y * pitch + bit / 8] | static_cast<unsigned>(index) << (8 - depth - bit % 8));
                }
            }
            continue;
        }
        std::uint8_t* indices = band.data() + std::size_t{y % tiles::tileSide} * width;
        bool rowFaulty = false;
        if (oneSample) {
            for (std::size_t i = 0; i < row.bytes.size(); ++i) {
                const std::uint8_t byte = row.bytes[i];
                std::memcpy(indices + i * map.pixels, &map.indices[byte], sizeof(std::uint64_t));
                // A cell is 8 pixels, whole bytes at every depth: one byte lies in one cell.
                if (inTile(static_cast<std::uint32_t>(i * map.pixels), y)) {
                    rowFaulty = rowFaulty || map.faulty[byte] != 0;
                } else {
                    result.paddingUsed = result.paddingUsed || map.faulty[byte] != 0 ||
                                         std::any_of(indices + i * map.pixels, indices + (i + 1) * map.pixels,
                                                     [](std::uint8_t index) { return index != 0; });
                }
            }
        } else {
            for (std::uint32_t x = 0; x < row.width; ++x) {
                const int index = indexIn(row.bytes, x);
                rowFaulty = rowFaulty || (inTile(x, y) && index < 0);
                result.paddingUsed = result.paddingUsed || (!inTile(x, y) && index != 0);
                indices[x] = static_cast<std::uint8_t>(index);
            }
        }
        if (rowFaulty) {
            std::uint32_t x = 0;
            while (!inTile(x, y) || indexIn(row.bytes, x) >= 0) {
                ++x;
            }
            fault(row.bytes, x, x, y, indexIn(row.bytes, x));
        } else if (y % tiles::tileSide == tiles::tileSide - 1) {
            tiles::tilesOfRow(band, y / tiles::tileSide, bitsPerPixel, out, arrangement);
        }
    }
    if (reader.status() != png::Status::Ok) {
        result.damage = reader.status();
        result.bytes.clear();
        return refuse(Outcome::Damaged);
    }
    if (faulty) {
        result.bytes.clear();
        return result;
    }
    if (header.interlaced) {
        for (std::size_t tileRow = 0; tileRow < result.height / tiles::tileSide; ++tileRow) {
            for (std::size_t line = 0; line < tiles::tileSide; ++line) {
                const std::uint8_t* from = packed.data() + (tileRow * tiles::tileSide + line) * pitch;
                for (std::size_t x = 0; x < width; ++x) {
                    const std::size_t bit = x * depth;
                    band[line * width + x] =
                        static_cast<std::uint8_t>(from[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1));
                }
            }
            tiles::tilesOfRow(band, tileRow, bitsPerPixel, out, arrangement);
        }
    }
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

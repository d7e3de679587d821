// The grey sheets: sheets::pngOf read back through the PNG reader and compared with the planar tile format as it is
// laid out, the record of the trip back (record::recordedIn), and sheets::graphicOf's way back and its refusals.
#include "converter/sheets.h"
#include "png/png.h"
#include "png_files.h"
#include "support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::PrintTo;

constexpr std::uint32_t sheetWidth = 128; // 16 tiles of 8 pixels

std::size_t tileBytes(int bits) {
    return std::size_t{8} * static_cast<std::size_t>(bits);
}

// Bytes that change from one to the next and from seed to seed, so that every bit plane has both values.
Bytes graphicBytes(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 23);
    }
    return bytes;
}

// The index of pixel (x, y) of the sheet of `bytes`, read as the console lays tiles out: tile t at column t % 16 and
// row t / 16 of tiles; in a tile, pixel row r's bit plane 2p is byte 16p + 2r and plane 2p + 1 the byte after it,
// bit 7 the leftmost pixel. The cells after the last whole tile are 0.
unsigned indexAt(const Bytes& bytes, int bits, std::uint32_t x, std::uint32_t y) {
    const std::size_t tile = std::size_t{y} / 8 * 16 + x / 8;
    if ((tile + 1) * tileBytes(bits) > bytes.size()) {
        return 0;
    }
    unsigned index = 0;
    for (int plane = 0; plane < bits; ++plane) {
        const std::uint8_t byte =
            bytes[tile * tileBytes(bits) + 16 * std::size_t(plane / 2) + 2 * (y % 8) + std::size_t(plane % 2)];
        index |= ((byte >> (7 - x % 8)) & 1u) << plane;
    }
    return index;
}

std::uint32_t sheetHeightOf(std::size_t length, int bits) {
    return static_cast<std::uint32_t>((length / tileBytes(bits) + 15) / 16 * 8);
}

// The grey of index i: black to white in equal steps, at 16 bits a channel as the reader gives colours.
png::Colour grey(int bits, unsigned index) {
    const auto level = static_cast<std::uint16_t>(std::lround(255.0 * index / ((1 << bits) - 1)) * 257);
    return {level, level, level, 0xFFFF};
}

std::vector<png::Colour> greys(int bits) {
    std::vector<png::Colour> palette;
    for (unsigned i = 0; i < 1u << bits; ++i) {
        palette.push_back(grey(bits, i));
    }
    return palette;
}

std::string record(int bits, std::size_t length) {
    return "bpp=" + std::to_string(bits) + " bytes=" + std::to_string(length);
}

// --- Pictures as an editor saves them ---------------------------------------------------------------------

// An indexed picture of 8 bits a pixel, whatever the graphic's depth: one index a pixel, row by row.
struct Sheet {
    std::uint32_t width = sheetWidth;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<png::Colour> palette;
    std::vector<png::Text> texts;

    std::uint8_t& at(std::uint32_t x, std::uint32_t y) { return indices[std::size_t{y} * width + x]; }
};

// The sheet of a graphic file as its pixels' indices, with the greys and the record that pngOf gives.
Sheet sheetOf(const Bytes& bytes, int bits) {
    Sheet sheet;
    sheet.height = sheetHeightOf(bytes.size(), bits);
    for (std::uint32_t y = 0; y < sheet.height; ++y) {
        for (std::uint32_t x = 0; x < sheet.width; ++x) {
            sheet.indices.push_back(static_cast<std::uint8_t>(indexAt(bytes, bits, x, y)));
        }
    }
    sheet.palette = greys(bits);
    sheet.texts = {{record::keyword, record(bits, bytes.size())}};
    return sheet;
}

// The picture's PNG file, at 8 bits a pixel.
Bytes fileOf(const Sheet& sheet) {
    png::IndexedPicture picture;
    picture.width = sheet.width;
    picture.height = sheet.height;
    picture.bitDepth = 8;
    picture.palette = sheet.palette;
    picture.texts = sheet.texts;
    picture.rows = sheet.indices;
    const auto file = png::writeIndexed(picture);
    EXPECT_TRUE(file.has_value());
    return file.value_or(Bytes{});
}

// The file with a chunk put in before its first IDAT (a tRNS, which the writer never writes).
Bytes withChunkBeforePixels(const Bytes& file, const std::string& type, const Bytes& data) {
    std::size_t at = sizeof png::signature;
    while (at + 8 <= file.size() &&
           std::string(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8)) != "IDAT") {
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        at += 12 + length;
    }
    Bytes chunk;
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    }
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    chunk.insert(chunk.end(), typed.begin(), typed.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    Bytes out = file;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return out;
}

// --- pngOf ------------------------------------------------------------------------------------------------

struct Length {
    const char* what;
    int bits;
    std::size_t length;
};

// Lengths at each depth: one tile, a full row of tiles, a row and one tile, and lengths that are no whole number of
// tiles (the bytes after the last whole tile are not drawn).
std::vector<Length> lengths() {
    std::vector<Length> cases;
    for (const int bits : {2, 4, 8}) {
        const std::size_t tile = tileBytes(bits);
        cases.push_back({"one tile", bits, tile});
        cases.push_back({"a row of 16 tiles", bits, 16 * tile});
        cases.push_back({"17 tiles", bits, 17 * tile});
        cases.push_back({"17 tiles and a byte", bits, 17 * tile + 1});
        cases.push_back({"40 tiles and all but a byte of another", bits, 41 * tile - 1});
        cases.push_back({"300 tiles", bits, 300 * tile});
    }
    return cases;
}

std::string lengthName(const ::testing::TestParamInfo<Length>& test) {
    return std::to_string(test.param.bits) + "bpp_" + testing_support::caseName(test.param.what);
}

class PngOf : public ::testing::TestWithParam<Length> {};

TEST_P(PngOf, DrawsEveryWholeTileAsAnIndexedSheetOfGreys) {
    const Length& c = GetParam();
    const Bytes bytes = graphicBytes(c.length, 7);
    const auto file = sheets::pngOf(bytes, c.bits);
    ASSERT_TRUE(file.has_value());
    png::Picture picture;
    ASSERT_EQ(png::read(*file, picture), png::Status::Ok);
    const png::Header& header = picture.header;
    EXPECT_EQ(header.colourType, png::ColourType::Indexed);
    EXPECT_EQ(header.bitDepth, c.bits);
    ASSERT_EQ(header.width, sheetWidth);
    ASSERT_EQ(header.height, sheetHeightOf(c.length, c.bits));
    EXPECT_EQ(picture.palette, greys(c.bits));
    // The record, and the same as the picture's comment (which GIMP keeps when it drops the other).
    ASSERT_EQ(picture.texts.size(), 2u);
    EXPECT_EQ(picture.texts[0].keyword, record::keyword);
    EXPECT_EQ(picture.texts[0].text, record(c.bits, c.length));
    EXPECT_EQ(picture.texts[1].keyword, "Comment");
    EXPECT_EQ(picture.texts[1].text, record(c.bits, c.length));
    for (std::uint32_t y = 0; y < header.height; ++y) {
        for (std::uint32_t x = 0; x < header.width; ++x) {
            ASSERT_EQ(png::sampleAt(picture, x, y, 0), indexAt(bytes, c.bits, x, y))
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

// The way back gives the new pixels' tiles, and the old file's bytes after its last whole tile.
TEST_P(PngOf, ComesBackThroughGraphicOf) {
    const Length& c = GetParam();
    const Bytes old = graphicBytes(c.length, 1);
    const Bytes edited = graphicBytes(c.length, 2);
    const sheets::FromPng back = sheets::graphicOf(*sheets::pngOf(edited, c.bits), old, c.bits);
    ASSERT_EQ(back.outcome, sheets::FromPng::Outcome::Done);
    const std::size_t drawn = c.length / tileBytes(c.bits) * tileBytes(c.bits);
    Bytes expected(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(drawn));
    expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(drawn), old.end());
    EXPECT_EQ(back.bytes, expected);
    EXPECT_FALSE(back.paddingUsed);
}

// As an editor may save it: 8 bits a pixel, the palette in another order with colours that no pixel uses, the text
// chunk dropped. Each colour still means its grey's index.
TEST_P(PngOf, ComesBackFromAnyIndexedSheetOfTheSameGreys) {
    const Length& c = GetParam();
    const Bytes old = graphicBytes(c.length, 1);
    const Bytes edited = graphicBytes(c.length, 2);
    Sheet sheet = sheetOf(edited, c.bits);
    const auto entries = static_cast<unsigned>(sheet.palette.size());
    if (entries < 256) {
        sheet.palette.push_back({0xFFFF, 0, 0, 0xFFFF}); // red, never used
    }
    std::reverse(sheet.palette.begin(), sheet.palette.end());
    const auto last = static_cast<unsigned>(sheet.palette.size() - 1);
    for (std::uint8_t& index : sheet.indices) {
        index = static_cast<std::uint8_t>(last - index);
    }
    sheet.texts.clear();
    const sheets::FromPng back = sheets::graphicOf(fileOf(sheet), old, c.bits);
    ASSERT_EQ(back.outcome, sheets::FromPng::Outcome::Done);
    const std::size_t drawn = c.length / tileBytes(c.bits) * tileBytes(c.bits);
    EXPECT_TRUE(
        std::equal(back.bytes.begin(), back.bytes.begin() + static_cast<std::ptrdiff_t>(drawn), edited.begin()));
    EXPECT_TRUE(std::equal(back.bytes.begin() + static_cast<std::ptrdiff_t>(drawn), back.bytes.end(),
                           old.begin() + static_cast<std::ptrdiff_t>(drawn), old.end()));
}

INSTANTIATE_TEST_SUITE_P(Sheets, PngOf, ::testing::ValuesIn(lengths()), lengthName);

TEST(PngOf, GivesNothingForAFileWithoutAWholeTile) {
    for (const int bits : {2, 4, 8}) {
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, tileBytes(bits) - 1}) {
            EXPECT_FALSE(sheets::pngOf(graphicBytes(length, 3), bits).has_value()) << bits << " bpp, " << length;
        }
    }
}

// --- recordedIn -------------------------------------------------------------------------------------------

struct Record {
    const char* what;
    std::vector<png::Text> texts;
    record::Recorded::State state;
    int bits = 0;
    std::uint64_t length = 0;
};

class RecordedIn : public ::testing::TestWithParam<Record> {};

TEST_P(RecordedIn, ReadsOnlyTheRecordAsPngOfWritesIt) {
    const Record& c = GetParam();
    png::Picture picture;
    picture.texts = c.texts;
    const record::Recorded recorded = record::recordedIn(picture);
    EXPECT_EQ(recorded.state, c.state);
    if (c.state == record::Recorded::State::Read) {
        EXPECT_EQ(recorded.sheet.bitsPerPixel, c.bits);
        EXPECT_EQ(recorded.sheet.length, c.length);
    }
}

using State = record::Recorded::State;
const std::string ours = record::keyword;

INSTANTIATE_TEST_SUITE_P(
    Sheets, RecordedIn,
    ::testing::Values(
        Record{"no text", {}, State::Absent},
        Record{"texts of other keywords only", {{"Comment", "drawn by hand"}, {"Software", "editor"}}, State::Absent},
        // The comment, where an editor dropped the record and kept it; one that is not a record is the user's.
        Record{"a record in the comment only",
               {{"Software", "editor"}, {"Comment", "bpp=4 bytes=64"}},
               State::Read,
               4,
               64},
        Record{"the user's comment, then a record in another",
               {{"Comment", "bpp=4"}, {"Comment", "bpp=8 bytes=64"}},
               State::Read,
               8,
               64},
        Record{"ours over the comment", {{"Comment", "bpp=4 bytes=64"}, {ours, "bpp=2 bytes=16"}}, State::Read, 2, 16},
        Record{"ours damaged, the comment sound", {{ours, "bpp=4"}, {"Comment", "bpp=4 bytes=64"}}, State::Damaged},
        Record{"2 bpp", {{ours, "bpp=2 bytes=16"}}, State::Read, 2, 16},
        Record{"4 bpp", {{ours, "bpp=4 bytes=100"}}, State::Read, 4, 100},
        Record{"8 bpp", {{ours, "bpp=8 bytes=65536"}}, State::Read, 8, 65536},
        Record{
            "the longest length", {{ours, "bpp=4 bytes=18446744073709551615"}}, State::Read, 4, 18446744073709551615u},
        Record{
            "ours among others", {{"Comment", "x"}, {ours, "bpp=2 bytes=32"}, {"Software", "y"}}, State::Read, 2, 32},
        Record{"a depth that no tile has", {{ours, "bpp=3 bytes=24"}}, State::Damaged},
        Record{"a depth of 16", {{ours, "bpp=16 bytes=128"}}, State::Damaged},
        Record{"a depth past any number", {{ours, "bpp=4294967298 bytes=128"}}, State::Damaged},
        Record{"a length past any number", {{ours, "bpp=4 bytes=18446744073709551616"}}, State::Damaged},
        Record{"no length", {{ours, "bpp=4"}}, State::Damaged},
        Record{"an empty length", {{ours, "bpp=4 bytes="}}, State::Damaged},
        Record{"a negative length", {{ours, "bpp=4 bytes=-5"}}, State::Damaged},
        Record{"the fields the other way round", {{ours, "bytes=64 bpp=4"}}, State::Damaged},
        Record{"two spaces between the fields", {{ours, "bpp=4  bytes=64"}}, State::Damaged},
        Record{"something after the length", {{ours, "bpp=4 bytes=64 "}}, State::Damaged},
        Record{"a length in hexadecimal", {{ours, "bpp=4 bytes=0x40"}}, State::Damaged},
        Record{"an empty text", {{ours, ""}}, State::Damaged},
        Record{"a sound record, then a damaged one", {{ours, "bpp=4 bytes=64"}, {ours, "bpp=4"}}, State::Damaged},
        Record{"a damaged record, then a sound one", {{ours, "bpp=4"}, {ours, "bpp=4 bytes=64"}}, State::Damaged},
        Record{"an arrangement", {{ours, "bpp=2 bytes=32 largura=8 bloco=2x2"}}, State::Read, 2, 32},
        Record{"colours", {{ours, "bpp=2 bytes=32 cores=000000,FFFFFF,000001,FF0000"}}, State::Read, 2, 32},
        Record{"an arrangement and colours",
               {{ours, "bpp=2 bytes=32 largura=4 bloco=1x2 cores=000000,FFFFFF,000001,FF0000"}},
               State::Read,
               2,
               32},
        Record{"a map's picture", {{ours, "mapa bpp=4"}}, State::Map},
        Record{"a width without its block", {{ours, "bpp=2 bytes=32 largura=8"}}, State::Damaged},
        Record{
            "a block that does not divide the width", {{ours, "bpp=2 bytes=32 largura=5 bloco=2x1"}}, State::Damaged},
        Record{"colours in lower case", {{ours, "bpp=2 bytes=32 cores=000000,ffffff,000001,ff0000"}}, State::Damaged},
        Record{"more colours than the depth has",
               {{ours, "bpp=2 bytes=32 cores=000000,FFFFFF,000001,FF0000,000002"}},
               State::Damaged},
        Record{"colours before the arrangement",
               {{ours, "bpp=2 bytes=32 cores=000000,FFFFFF,000001,FF0000 largura=8 bloco=2x2"}},
               State::Damaged}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// --- graphicOf's refusals ---------------------------------------------------------------------------------

using Outcome = sheets::FromPng::Outcome;

// 17 tiles of 2 bpp and 5 bytes more: a sheet of two rows of tiles, the second holding one tile and 15 cells of
// padding.
const Bytes old2 = graphicBytes(17 * 16 + 5, 11);
const Bytes new2 = graphicBytes(17 * 16 + 5, 12);

struct Refusal {
    const char* what;
    std::function<Bytes()> file; // the PNG given back
    Bytes old;                   // the graphic file it replaces
    int bits;
    Outcome outcome;
    std::function<void(const sheets::FromPng&)> check = [](const sheets::FromPng&) {};
};

class GraphicOf : public ::testing::TestWithParam<Refusal> {};

TEST_P(GraphicOf, RefusesWhatItCannotMapAndSaysWhy) {
    const Refusal& c = GetParam();
    const sheets::FromPng result = sheets::graphicOf(c.file(), c.old, c.bits);
    ASSERT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.bytes.empty()) << "a refused picture gives no bytes";
    c.check(result);
}

// The sheet of new2 with one pixel given a palette entry of its own, of `colour`.
Bytes withPixelOf(std::uint32_t x, std::uint32_t y, png::Colour colour) {
    Sheet sheet = sheetOf(new2, 2);
    sheet.palette.push_back(colour);
    sheet.at(x, y) = static_cast<std::uint8_t>(sheet.palette.size() - 1);
    return fileOf(sheet);
}

Bytes resized(std::uint32_t width, std::uint32_t height) {
    Sheet sheet;
    sheet.width = width;
    sheet.height = height;
    sheet.indices.assign(std::size_t{width} * height, 0);
    sheet.palette = greys(2);
    return fileOf(sheet);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, GraphicOf,
    ::testing::Values(
        Refusal{"no PNG at all", [] { return Bytes(old2); }, old2, 2, Outcome::Damaged,
                [](const sheets::FromPng& r) { EXPECT_EQ(r.damage, png::Status::NoSignature); }},
        Refusal{"a chunk whose CRC is broken",
                [] {
                    Bytes file = *sheets::pngOf(new2, 2);
                    file[sizeof png::signature + 8 + 13] ^= 0x01; // the header's CRC
                    return file;
                },
                old2, 2, Outcome::Damaged, [](const sheets::FromPng& r) { EXPECT_EQ(r.damage, png::Status::BadCrc); }},
        Refusal{"pixel data cut short",
                [] {
                    Sheet sheet = sheetOf(new2, 2);
                    Bytes file = fileOf(sheet);
                    // The header of 16 rows, the pixel data of 8.
                    sheet.height = 8;
                    sheet.indices.resize(std::size_t{sheetWidth} * 8);
                    Bytes shorter = fileOf(sheet);
                    const std::size_t header = sizeof png::signature + 8 + 13 + 4;
                    shorter.erase(shorter.begin(), shorter.begin() + static_cast<std::ptrdiff_t>(header));
                    shorter.insert(shorter.begin(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header));
                    return shorter;
                },
                old2, 2, Outcome::Damaged,
                [](const sheets::FromPng& r) { EXPECT_EQ(r.damage, png::Status::BadPixelData); }},
        Refusal{"a record that does not read",
                [] {
                    Sheet sheet = sheetOf(new2, 2);
                    sheet.texts = {{record::keyword, "bpp=2 bytes=many"}};
                    return fileOf(sheet);
                },
                old2, 2, Outcome::BadRecord},
        Refusal{"a sheet of 2 bpp given back at 4", [] { return *sheets::pngOf(old2, 2); }, old2, 4,
                Outcome::OtherDepth,
                [](const sheets::FromPng& r) {
                    EXPECT_EQ(r.recorded.sheet.bitsPerPixel, 2);
                    EXPECT_EQ(r.recorded.sheet.length, old2.size());
                }},
        Refusal{"a sheet of a file one byte longer",
                [] { return *sheets::pngOf(graphicBytes(old2.size() + 1, 12), 2); }, old2, 2, Outcome::OtherLength,
                [](const sheets::FromPng& r) { EXPECT_EQ(r.recorded.sheet.length, old2.size() + 1); }},
        Refusal{"a file without a whole tile", [] { return resized(sheetWidth, 8); }, graphicBytes(15, 1), 2,
                Outcome::NoTiles},
        Refusal{"a sheet a row of tiles short", [] { return resized(sheetWidth, 8); }, old2, 2, Outcome::OtherSize,
                [](const sheets::FromPng& r) {
                    EXPECT_EQ(r.width, sheetWidth);
                    EXPECT_EQ(r.height, 8u);
                    EXPECT_EQ(r.neededHeight, 16u);
                }},
        Refusal{"a sheet a row of tiles too long", [] { return resized(sheetWidth, 24); }, old2, 2, Outcome::OtherSize,
                [](const sheets::FromPng& r) { EXPECT_EQ(r.height, 24u); }},
        Refusal{"a sheet half as wide", [] { return resized(64, 16); }, old2, 2, Outcome::OtherSize,
                [](const sheets::FromPng& r) { EXPECT_EQ(r.width, 64u); }},
        Refusal{"a pixel of a colour",
                [] {
                    return withPixelOf(37, 5, {0xFFFF, 0, 0, 0xFFFF});
                },
                old2, 2, Outcome::NotInColours,
                [](const sheets::FromPng& r) {
                    EXPECT_EQ(r.x, 37u);
                    EXPECT_EQ(r.y, 5u);
                    EXPECT_EQ(r.colour, (png::Colour{0xFFFF, 0, 0, 0xFFFF}));
                    EXPECT_TRUE(r.indexed);
                    EXPECT_EQ(r.index, 4);
                }},
        // 0x44 is a grey of the 16 that 4 bpp has, but between black and 0x55 of the 4 of 2 bpp.
        Refusal{"a pixel of a grey of another depth", [] { return withPixelOf(3, 0, grey(4, 4)); }, old2, 2,
                Outcome::NotInColours,
                [](const sheets::FromPng& r) {
                    EXPECT_EQ(r.x, 3u);
                    EXPECT_EQ(r.y, 0u);
                }},
        // The last tile is tile 16, at (0, 8) to (7, 15): (7, 15) is its last pixel.
        Refusal{"a transparent pixel in the last tile",
                [] {
                    Sheet sheet = sheetOf(new2, 2);
                    sheet.palette.push_back(grey(2, 1));
                    sheet.at(7, 15) = 4;
                    return withChunkBeforePixels(fileOf(sheet), "tRNS", {0xFF, 0xFF, 0xFF, 0xFF, 0x80});
                },
                old2, 2, Outcome::NotOpaque,
                [](const sheets::FromPng& r) {
                    EXPECT_EQ(r.x, 7u);
                    EXPECT_EQ(r.y, 15u);
                }}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// --- Padding ----------------------------------------------------------------------------------------------

// The cells after the last tile stand for no bytes: whatever an editor left in them is passed over, and said.
struct Padding {
    const char* what;
    std::uint32_t x, y;
    png::Colour colour;
    bool seeThrough = false; // the cell's palette entry half transparent (tRNS); a wholly transparent one is index 0
};

class PaddingCell : public ::testing::TestWithParam<Padding> {};

TEST_P(PaddingCell, IsPassedOverAndSaid) {
    const Padding& c = GetParam();
    Sheet sheet = sheetOf(new2, 2);
    sheet.palette.push_back(c.colour);
    sheet.at(c.x, c.y) = 4;
    Bytes file = fileOf(sheet);
    if (c.seeThrough) {
        file = withChunkBeforePixels(file, "tRNS", {0xFF, 0xFF, 0xFF, 0xFF, 0x80});
    }
    const sheets::FromPng result = sheets::graphicOf(file, old2, 2);
    ASSERT_EQ(result.outcome, Outcome::Done);
    EXPECT_TRUE(result.paddingUsed);
    Bytes expected(new2.begin(), new2.begin() + 17 * 16);
    expected.insert(expected.end(), old2.end() - 5, old2.end());
    EXPECT_EQ(result.bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(Sheets, PaddingCell,
                         ::testing::Values(Padding{"a grey just after the last tile", 8, 8, grey(2, 3)},
                                           Padding{"a colour in the last cell", 127, 15, {0xFFFF, 0, 0, 0xFFFF}},
                                           Padding{"a half transparent black", 64, 12, {0, 0, 0, 0xFFFF}, true}),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

// The cells after the last tile as pngOf leaves them, black: nothing to say.
TEST(PaddingCell, LeftBlackIsNotSaid) {
    const sheets::FromPng result = sheets::graphicOf(*sheets::pngOf(new2, 2), old2, 2);
    ASSERT_EQ(result.outcome, Outcome::Done);
    EXPECT_FALSE(result.paddingUsed);
}

// --- Interlaced pictures ----------------------------------------------------------------------------------

// An Adam7 picture's rows come pass after pass; its pixels land in their tiles all the same, an editor's stroke in
// a cell after the last tile is said, and the pixel at fault named is the first from the top, left to right, not
// the first that the passes give.
TEST(Interlaced, ComesBackAndNamesThePixelFirstOnThePicture) {
    const auto greyOf = [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>(85 * indexAt(new2, 2, x, y));
    };
    const auto picture = [&](std::vector<std::pair<std::uint32_t, std::uint32_t>> strays) {
        return png_files::greyPicture(
            sheetWidth, sheetHeightOf(new2.size(), 2), 0, 8, true, [&](std::uint32_t x, std::uint32_t y) {
                const bool stray = std::find(strays.begin(), strays.end(), std::pair(x, y)) != strays.end();
                return stray ? std::uint8_t{1} : greyOf(x, y);
            });
    };
    Bytes expected(new2.begin(), new2.begin() + 17 * 16);
    expected.insert(expected.end(), old2.end() - 5, old2.end());
    const sheets::FromPng back = sheets::graphicOf(picture({}), old2, 2);
    ASSERT_EQ(back.outcome, Outcome::Done);
    EXPECT_EQ(back.bytes, expected);
    EXPECT_FALSE(back.paddingUsed);

    const sheets::FromPng padded = sheets::graphicOf(picture({{8 + 3, 8 + 5}}), old2, 2); // in the cell of tile 17
    ASSERT_EQ(padded.outcome, Outcome::Done);
    EXPECT_EQ(padded.bytes, expected);
    EXPECT_TRUE(padded.paddingUsed);

    struct Strays {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pixels;
        std::uint32_t x, y; // the one named
    };
    // (4, 0) comes in pass 2 and (1, 0) in pass 6; (0, 8) in pass 1 and (0, 1) in pass 7.
    for (const Strays& c : {Strays{{{4, 0}, {1, 0}}, 1, 0}, Strays{{{0, 8}, {0, 1}}, 0, 1}}) {
        const sheets::FromPng refused = sheets::graphicOf(picture(c.pixels), old2, 2);
        ASSERT_EQ(refused.outcome, Outcome::NotInColours);
        EXPECT_EQ(std::pair(refused.x, refused.y), std::pair(c.x, c.y));
        EXPECT_EQ(refused.colour, (png::Colour{257, 257, 257, 0xFFFF}));
    }
}

} // namespace

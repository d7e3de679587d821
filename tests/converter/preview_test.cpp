// The preview page's pieces: preview::blocksOf reading log.txt's lines, good and malformed, and preview::pageOf: the
// pictures that the page names are the ones it gives, each the sheet of its graphic, a missing graphic said as
// missing, and a page without log.txt.
#include "converter/preview.h"
#include "converter/sheets.h"
#include "png/png.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::PrintTo;
using Blocks = std::vector<std::optional<preview::Block>>;

// --- blocksOf ---------------------------------------------------------------------------------------------

struct LogLine {
    const char* what;
    std::string line;
    std::optional<preview::Block> block; // what graphic 5 gets from it
};

class BlocksOf : public ::testing::TestWithParam<LogLine> {};

TEST_P(BlocksOf, TakeOnlyWholeLinesOfTheirForm) {
    const LogLine& c = GetParam();
    const Blocks blocks = preview::blocksOf(c.line, 10);
    ASSERT_EQ(blocks.size(), 10u);
    for (std::size_t graphic = 0; graphic < blocks.size(); ++graphic) {
        const std::optional<preview::Block> expected = graphic == 5 ? c.block : std::nullopt;
        ASSERT_EQ(blocks[graphic].has_value(), expected.has_value()) << "graphic " << graphic;
        if (expected) {
            EXPECT_EQ(blocks[graphic]->address, expected->address);
            EXPECT_EQ(blocks[graphic]->compressedLength, expected->compressedLength);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Preview, BlocksOf,
    ::testing::Values(
        LogLine{"a line as descompressor writes it", "grafico_005.bin c12345 01a0\n", preview::Block{0xC12345, 0x1A0}},
        LogLine{"the last line without its line end", "grafico_005.bin c12345 01a0", preview::Block{0xC12345, 0x1A0}},
        LogLine{"a Windows line end", "grafico_005.bin c12345 01a0\r\n", preview::Block{0xC12345, 0x1A0}},
        LogLine{"capital hexadecimal digits", "grafico_005.bin C0FFEE ABCD\n", preview::Block{0xC0FFEE, 0xABCD}},
        LogLine{"a length past four digits", "grafico_005.bin c00000 12345\n", preview::Block{0xC00000, 0x12345}},
        LogLine{"a length missing", "grafico_005.bin c12345\n", std::nullopt},
        LogLine{"an address past six digits", "grafico_005.bin 1c12345 01a0\n", std::nullopt},
        LogLine{"something after the length", "grafico_005.bin c12345 01a0 x\n", std::nullopt},
        LogLine{"a letter that is no digit", "grafico_005.bin c1234g 01a0\n", std::nullopt},
        LogLine{"another file name", "grafico_005.png c12345 01a0\n", std::nullopt},
        LogLine{"another name", "imagem_005.bin c12345 01a0\n", std::nullopt},
        LogLine{"an empty log", "", std::nullopt}, LogLine{"an empty line", "\n\n", std::nullopt}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

TEST(BlocksOf, GiveEachGraphicItsOwnLineInAnyOrder) {
    const std::string log = "grafico_002.bin c20000 0200\n"
                            "grafico_000.bin c00000 0010\n"
                            "garbage\n"
                            "grafico_003.bin c3000 0\n";
    const Blocks blocks = preview::blocksOf(log, 4);
    ASSERT_EQ(blocks.size(), 4u);
    ASSERT_TRUE(blocks[0] && blocks[2] && blocks[3]);
    EXPECT_FALSE(blocks[1]);
    EXPECT_EQ(blocks[0]->address, 0xC00000u);
    EXPECT_EQ(blocks[0]->compressedLength, 0x10u);
    EXPECT_EQ(blocks[2]->address, 0xC20000u);
    EXPECT_EQ(blocks[2]->compressedLength, 0x200u);
    EXPECT_EQ(blocks[3]->address, 0xC3000u);
    EXPECT_EQ(blocks[3]->compressedLength, 0u);
}

TEST(BlocksOf, PassOverGraphicsPastTheCount) {
    const Blocks blocks = preview::blocksOf("grafico_184.bin c12345 01a0\ngrafico_-01.bin c12345 01a0\n", 184);
    ASSERT_EQ(blocks.size(), 184u);
    for (const auto& block : blocks) {
        EXPECT_FALSE(block);
    }
}

// --- pageOf -----------------------------------------------------------------------------------------------

Bytes graphicOfLength(std::size_t length, unsigned seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 29 + seed * 101 + (i >> 5));
    }
    return bytes;
}

// The pictures that the page's img elements name, with the size they are shown at.
struct Shown {
    std::string width, height;
};
// The value of attribute `name` in the element that starts at `at`.
std::string attribute(const std::string& html, std::size_t at, const std::string& name) {
    const std::size_t end = html.find('>', at);
    const std::size_t start = html.find(" " + name + "=\"", at);
    if (start == std::string::npos || start > end) {
        return {};
    }
    const std::size_t value = start + name.size() + 3;
    return html.substr(value, html.find('"', value) - value);
}

std::map<std::string, Shown> imagesOn(const std::string& html) {
    std::map<std::string, Shown> images;
    for (std::size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 1)) {
        images[attribute(html, at, "src")] = {attribute(html, at, "width"), attribute(html, at, "height")};
    }
    return images;
}

// The row of one graphic on the page.
std::string rowOf(const std::string& html, const std::string& name) {
    const std::size_t start = html.find("<tr id=\"" + name + "\">");
    if (start == std::string::npos) {
        return {};
    }
    return html.substr(start, html.find("</tr>", start) - start);
}

// Graphic 0: 64 bytes, 4 tiles of 2 bpp and 2 of 4 bpp; graphic 1 missing; graphic 2: 20 bytes, one tile of 2 bpp
// and none of 4; graphic 3: 40 tiles of 4 bpp and a few bytes, three rows of tiles at 4 bpp and five at 2 bpp.
class PageOf : public ::testing::Test {
protected:
    std::vector<std::optional<Bytes>> graphics_ = {graphicOfLength(64, 1), std::nullopt, graphicOfLength(20, 2),
                                                   graphicOfLength(40 * 32 + 7, 3)};
};

TEST_F(PageOf, GivesEveryPictureItNamesEachTheSheetOfItsGraphic) {
    const preview::Page page = preview::pageOf(graphics_, {});
    const std::map<std::string, Shown> images = imagesOn(page.html);
    // Each sheet at twice its size: 128 pixels wide, 8 high for each row of 16 tiles.
    const std::map<std::string, std::tuple<int, int, std::string, std::string>> expected = {
        {"grafico_000_2bpp.png", {0, 2, "256", "16"}},
        {"grafico_000_4bpp.png", {0, 4, "256", "16"}},
        {"grafico_002_2bpp.png", {2, 2, "256", "16"}},
        {"grafico_003_2bpp.png", {3, 2, "256", "80"}},
        {"grafico_003_4bpp.png", {3, 4, "256", "48"}}};
    ASSERT_EQ(page.pictures.size(), expected.size());
    ASSERT_EQ(images.size(), expected.size());
    for (const preview::Picture& picture : page.pictures) {
        SCOPED_TRACE(picture.name);
        ASSERT_EQ(expected.count(picture.name), 1u);
        const auto& [graphic, bits, width, height] = expected.at(picture.name);
        const std::string src = std::string(preview::folderName) + "/" + picture.name;
        ASSERT_EQ(images.count(src), 1u) << "the page names it";
        EXPECT_EQ(images.at(src).width, width);
        EXPECT_EQ(images.at(src).height, height);
        ASSERT_TRUE(picture.png.has_value());
        EXPECT_EQ(*picture.png, sheets::pngOf(*graphics_[static_cast<std::size_t>(graphic)], bits));
        png::Picture decoded;
        ASSERT_EQ(png::read(*picture.png, decoded), png::Status::Ok);
        EXPECT_EQ(std::to_string(decoded.header.width * 2), width);
        EXPECT_EQ(std::to_string(decoded.header.height * 2), height);
    }
}

TEST_F(PageOf, SaysAMissingGraphicAndAFileWithoutAWholeTile) {
    const preview::Page page = preview::pageOf(graphics_, {});
    const std::string missing = rowOf(page.html, "grafico_001");
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(missing.find("<img"), std::string::npos);
    EXPECT_NE(missing.find("falta"), std::string::npos);
    const std::string small = rowOf(page.html, "grafico_002");
    EXPECT_NE(small.find("grafico_002_2bpp.png"), std::string::npos);
    EXPECT_NE(small.find("nenhum tile inteiro de 4 bpp"), std::string::npos);
    // Every graphic has its row, in number order.
    std::size_t at = 0;
    for (const char* name : {"grafico_000", "grafico_001", "grafico_002", "grafico_003"}) {
        const std::size_t row = page.html.find("<tr id=\"" + std::string(name) + "\">");
        ASSERT_NE(row, std::string::npos) << name;
        EXPECT_GT(row, at) << name;
        at = row;
    }
}

TEST_F(PageOf, ShowsWhatTheLogSaysOfEachBlock) {
    Blocks blocks(graphics_.size());
    blocks[0] = preview::Block{0xC12345, 0x20};
    blocks[3] = preview::Block{0xC0ABCD, 0x1FF};
    const preview::Page page = preview::pageOf(graphics_, blocks);
    const std::string first = rowOf(page.html, "grafico_000");
    EXPECT_NE(first.find("c12345"), std::string::npos) << first;
    EXPECT_NE(first.find("32 bytes (0020)"), std::string::npos) << first;
    EXPECT_NE(first.find("50,0 %"), std::string::npos) << first; // 32 of 64 bytes
    EXPECT_NE(rowOf(page.html, "grafico_003").find("c0abcd"), std::string::npos);
    EXPECT_EQ(rowOf(page.html, "grafico_002").find("bloco"), std::string::npos) << "graphic 2 has no line in the log";
    // The log changes the text, never the pictures.
    const preview::Page withoutLog = preview::pageOf(graphics_, {});
    ASSERT_EQ(withoutLog.pictures.size(), page.pictures.size());
    for (std::size_t i = 0; i < page.pictures.size(); ++i) {
        EXPECT_EQ(withoutLog.pictures[i].name, page.pictures[i].name);
        EXPECT_EQ(withoutLog.pictures[i].png, page.pictures[i].png);
    }
    EXPECT_EQ(withoutLog.html.find("bloco em"), std::string::npos);
    EXPECT_NE(withoutLog.html.find("Sem <code>log.txt</code>"), std::string::npos);
}

// The page's own words are written in UTF-8, as its meta element says.
TEST_F(PageOf, IsUtf8) {
    const std::string html = preview::pageOf(graphics_, {}).html;
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("Pr\xC3\xA9via dos gr\xC3\xA1"
                        "ficos"),
              std::string::npos);
    for (std::size_t i = 0; i < html.size(); ++i) {
        const auto byte = static_cast<unsigned char>(html[i]);
        if (byte < 0x80) {
            continue;
        }
        // Only two-byte sequences: the letters of Windows-1252 that the page uses are all below U+0800.
        ASSERT_TRUE(byte >= 0xC2 && byte <= 0xDF && i + 1 < html.size() &&
                    (static_cast<unsigned char>(html[i + 1]) & 0xC0) == 0x80)
            << "byte " << i;
        ++i;
    }
}

// The names the page quotes (the palette's file, the state's) are the platform's bytes, UTF-8 here: they go into
// the UTF-8 page as they are, escaped, while its own Windows-1252 texts are converted.
TEST_F(PageOf, QuotesTheFilesNamesAsTheyAreAndEscaped) {
    preview::Drawing drawing;
    drawing.source = "a linha 0 (de 16 cores) de A\xC3\xA7\xC3\xA3o&<b>.pal (paleta JASC-PAL)"; // "Ação&<b>.pal"
    drawing.state = "jogo \xC3\xA9<i>.000";
    drawing.onScreen.resize(graphics_.size());
    const std::string html = preview::pageOf(graphics_, {}, drawing).html;
    EXPECT_NE(html.find("Cores: a linha 0 (de 16 cores) de A\xC3\xA7\xC3\xA3o&amp;&lt;b&gt;.pal (paleta JASC-PAL)."),
              std::string::npos);
    EXPECT_NE(html.find("<code>jogo \xC3\xA9&lt;i&gt;.000</code>"), std::string::npos);
    EXPECT_EQ(html.find("<b>.pal"), std::string::npos);
    EXPECT_NE(html.find("Pr\xC3\xA9via dos gr\xC3\xA1"
                        "ficos"),
              std::string::npos);
}

TEST(PageOfNoGraphic, IsAPageWithoutPictures) {
    const preview::Page page = preview::pageOf({std::nullopt, std::nullopt}, {});
    EXPECT_TRUE(page.pictures.empty());
    EXPECT_TRUE(imagesOn(page.html).empty());
    EXPECT_FALSE(rowOf(page.html, "grafico_000").empty());
    EXPECT_FALSE(rowOf(page.html, "grafico_001").empty());
}

// --- The cells after the last tile ---------------------------------------------------------------------------

struct Outside {
    std::size_t tiles;
    tiles::Arrangement arrangement;
};

class CellsOutside : public ::testing::TestWithParam<Outside> {};

// The marks drawn over the 2 bpp sheet, each as the cells it covers: no cell twice.
std::multiset<std::pair<std::uint64_t, std::uint64_t>> markedCells(const std::string& cell) {
    std::multiset<std::pair<std::uint64_t, std::uint64_t>> cells;
    const std::string mark = "<span class=\"fora\"";
    for (std::size_t at = cell.find(mark); at != std::string::npos; at = cell.find(mark, at + 1)) {
        const std::string style = attribute(cell, at, "style");
        unsigned long long left = 0, top = 0, width = 0, height = 0;
        EXPECT_EQ(std::sscanf(style.c_str(), "left: %llupx; top: %llupx; width: %llupx; height: %llupx", &left, &top,
                              &width, &height),
                  4)
            << style;
        // 16 pixels a cell: a tile of 8 pixels at twice its size.
        for (std::uint64_t y = top / 16; y < (top + height) / 16; ++y) {
            for (std::uint64_t x = left / 16; x < (left + width) / 16; ++x) {
                cells.insert({x, y});
            }
        }
    }
    return cells;
}

TEST_P(CellsOutside, AreMarkedExactlyOverThePicture) {
    const Outside& c = GetParam();
    const tiles::Arrangement& a = c.arrangement;
    preview::Drawing drawing;
    drawing.arrangement = a;
    const preview::Page page = preview::pageOf({graphicOfLength(16 * c.tiles, 4)}, {}, drawing);
    const std::string row = rowOf(page.html, "grafico_000");
    const std::size_t start = row.find("grafico_000_2bpp.png");
    ASSERT_NE(start, std::string::npos);
    const std::string cell = row.substr(start, row.find("</td>", start) - start);
    // Every cell of the sheet, by which tile the arrangement puts there.
    const auto rows = tiles::sheetHeight(c.tiles, a) / 8;
    std::multiset<std::pair<std::uint64_t, std::uint64_t>> empty;
    for (std::uint64_t y = 0; y < rows; ++y) {
        for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(a.tilesPerRow); ++x) {
            const auto across = static_cast<std::uint64_t>(a.blockWidth);
            const auto down = static_cast<std::uint64_t>(a.blockHeight);
            const std::uint64_t tile = y / down * static_cast<std::uint64_t>(a.tilesPerRow) * down +
                                       x / across * across * down + y % down * across + x % across;
            if (tile >= c.tiles) {
                empty.insert({x, y});
            }
        }
    }
    EXPECT_EQ(markedCells(cell), empty);
}

INSTANTIATE_TEST_SUITE_P(PageOf, CellsOutside,
                         ::testing::Values(Outside{16, {}}, Outside{13, {}}, Outside{1, {}}, Outside{35, {}},
                                           Outside{13, {8, 2, 2}}, Outside{14, {8, 2, 2}}, Outside{16, {8, 2, 2}},
                                           Outside{5, {4, 1, 2}}, Outside{7, {4, 2, 1}}, Outside{23, {6, 3, 3}},
                                           Outside{1, {64, 8, 8}}, Outside{9, {3, 3, 4}}),
                         [](const ::testing::TestParamInfo<Outside>& param) {
                             const tiles::Arrangement& a = param.param.arrangement;
                             return std::to_string(param.param.tiles) + "_tiles_" + std::to_string(a.tilesPerRow) +
                                    "_" + std::to_string(a.blockWidth) + "by" + std::to_string(a.blockHeight);
                         });

} // namespace

// End-to-end runs of conversor's palettes, arrangements and tilemaps: sheets that tests/layouts.py's model and
// Pillow read as the tiles in the palette's colours, repeated colours apart, the trip back byte for byte and through
// editors' saves, maps drawn cell by cell, and every refusal with nothing written.
#include "pictures.h"
#include "programs.h"
#include "states.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace testing_support;
using testing_support::PrintTo;

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

bool layouts(const std::string& arguments) {
    return std::system(("/usr/bin/python3 " LAYOUTS_SCRIPT " " + arguments).c_str()) == 0;
}

Bytes someBytes(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + seed * 40503u) >> 11);
    }
    return bytes;
}

// A colour memory dump: 16-bit little-endian console colours.
Bytes dumpOf(const std::vector<std::uint16_t>& colours) {
    Bytes bytes;
    for (const std::uint16_t colour : colours) {
        bytes.push_back(static_cast<std::uint8_t>(colour));
        bytes.push_back(static_cast<std::uint8_t>(colour >> 8));
    }
    return bytes;
}

// 256 console colours: entry i is i * 0x0421 + 5 (each channel moves), except that black comes back at every
// fourth entry, so every row repeats a colour.
Bytes wholeDump() {
    std::vector<std::uint16_t> colours(256);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = i % 4 == 2 ? 0 : static_cast<std::uint16_t>((i * 0x0421 + 5) & 0x7FFF);
    }
    colours[0] = 0;
    return dumpOf(colours);
}

// 256 console colours, every one different: entry i is i * 97 + 3.
std::vector<std::uint16_t> distinctColours() {
    std::vector<std::uint16_t> colours(256);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = static_cast<std::uint16_t>((i * 97 + 3) & 0x7FFF);
    }
    return colours;
}

// A console colour as the PNG shows it, RRGGBB: each 5-bit channel c as (c << 3) | (c >> 2).
std::string consoleHex(std::uint16_t colour) {
    char text[8];
    const auto channel = [colour](int shift) {
        const unsigned c = (unsigned{colour} >> shift) & 31u;
        return (c << 3) | (c >> 2);
    };
    std::snprintf(text, sizeof text, "%02X%02X%02X", channel(0), channel(5), channel(10));
    return text;
}

// Colours n to n + count - 1 of `colours` as pictures.py's palette check takes them.
std::string consoleHexes(const std::vector<std::uint16_t>& colours, std::size_t n, std::size_t count) {
    std::string list;
    for (std::size_t i = n; i < n + count; ++i) {
        list += (list.empty() ? "" : ",") + consoleHex(colours[i]);
    }
    return list;
}

class Layouts : public ::testing::Test {
protected:
    RunResult conversor(const std::vector<std::string>& args) { return runConversor(args, dir_.path()); }
    std::filesystem::path at(const std::string& name) const { return dir_ / name; }
    TempDir dir_;
};

// --- Palettes and arrangements, there and back -----------------------------------------------------------------

struct Trip {
    int bits;
    int width;
    const char* block;
};

class RoundTrip : public Layouts, public ::testing::WithParamInterface<Trip> {};

TEST_P(RoundTrip, DrawsTheModelsSheetInThePaletteAndComesBackByteForByte) {
    const Trip& t = GetParam();
    const std::string bits = std::to_string(t.bits);
    const Bytes bytes = someBytes(static_cast<std::size_t>(8 * t.bits) * 37, static_cast<std::uint32_t>(t.bits));
    writeFile(at("g.bin"), bytes);
    writeFile(at("cores.bin"), wholeDump());
    const std::vector<std::string> options = {"-largura", std::to_string(t.width), "-bloco", t.block, "-paleta",
                                              "cores.bin"};
    std::vector<std::string> args = {"-png", bits};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("g.bin");
    RunResult result = conversor(args);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(pngcheckPasses(at("g.png")));
    EXPECT_TRUE(layouts("sheet " + quoted(at("g.png")) + " " + quoted(at("g.bin")) + " " + bits + " " +
                        std::to_string(t.width) + " " + t.block));
    // The way back reads the record alone: the graphic file zeroed first, no option given.
    writeFile(at("g.bin"), Bytes(bytes.size(), 0));
    result = conversor({"-bin", bits, "g.png"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(readFile(at("g.bin")), bytes);
    // An RGB save loses the record: the same options again take it back.
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " rgb"));
    writeFile(at("g.bin"), Bytes(bytes.size(), 0));
    args[0] = "-bin";
    args.back() = "g.png";
    result = conversor(args);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(readFile(at("g.bin")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RoundTrip,
                         ::testing::Values(Trip{2, 16, "1x1"}, Trip{4, 16, "2x2"}, Trip{8, 4, "1x2"}, Trip{2, 8, "2x1"},
                                           Trip{4, 32, "1x1"}, Trip{2, 32, "2x2"}, Trip{8, 16, "2x1"},
                                           Trip{4, 4, "2x2"}, Trip{2, 4, "1x2"}, Trip{8, 8, "2x2"}),
                         [](const ::testing::TestParamInfo<Trip>& param) {
                             return std::to_string(param.param.bits) + "bpp_" + std::to_string(param.param.width) +
                                    "_" + std::string(param.param.block).replace(1, 1, "by");
                         });

// Row 1 of 2 bpp of a dump whose row repeats black: the PNG palette keeps black first and gives its second entry
// the nearest colour that the console shows as black too.
TEST_F(Layouts, RepeatedColoursStayApartAndAnEditedRepeatChangesOnlyItsPixel) {
    // Row 1: entries 4-7 = black, white, black, pure red.
    writeFile(at("cores.bin"), dumpOf({0x1111, 0x2222, 0x3333, 0x4444, 0x0000, 0x7FFF, 0x0000, 0x001F}));
    Bytes bytes(16 * 20, 0); // 20 tiles of 2 bpp, every pixel index 0
    writeFile(at("g.bin"), bytes);
    const RunResult made = conversor({"-png", "2", "-linha", "1", "-paleta", "cores.bin", "g.bin"});
    EXPECT_EQ(made.out, textOut(conversorBanner + "g.png gravado: 20 tiles de 2 bpp, 128x16 pixels.\n"
                                                  "  Cores: a linha 1 (de 4 cores) de cores.bin (despejo de cores).\n"
                                                  "1 arquivo convertido.\n"));
    ASSERT_EQ(made.exitCode, 0);
    // Candidate 1 of the rule flips the lowest bit of blue.
    EXPECT_TRUE(pictures("palette " + quoted(at("g.png")) + " 000000,FFFFFF,000001,FF0000"));
    // Pixel (13, 10) drawn with the second black (index 2): tile 17, row 2, pixel 5 gets index 2 (its high plane).
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " index 13 10 2"));
    const RunResult back = conversor({"-bin", "2", "g.png"});
    ASSERT_EQ(back.exitCode, 0) << back.out;
    bytes[17 * 16 + 2 * 2 + 1] = 0x04;
    EXPECT_EQ(readFile(at("g.bin")), bytes);
    // The palette reversed by an editor: the colours still name the same indices.
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " reorder"));
    writeFile(at("g.bin"), Bytes(bytes.size(), 0xFF));
    ASSERT_EQ(conversor({"-bin", "2", "-paleta", "cores.bin", "-linha", "1", "g.png"}).exitCode, 0);
    EXPECT_EQ(readFile(at("g.bin")), bytes);
}

TEST_F(Layouts, AnEditedPixelOfABlockLandsInItsTile) {
    Bytes bytes(16 * 8, 0); // 8 tiles of 2 bpp: with -largura 4 -bloco 2x2, two blocks side by side
    writeFile(at("g.bin"), bytes);
    ASSERT_EQ(conversor({"-png", "2", "-largura", "4", "-bloco", "2x2", "g.bin"}).exitCode, 0);
    // Pixel (17, 9): column 2, row 1 of cells: the second block's bottom left tile, tile 6; its row 1, pixel 1.
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " index 17 9 1"));
    ASSERT_EQ(conversor({"-bin", "2", "g.png"}).exitCode, 0);
    bytes[6 * 16 + 2 * 1] = 0x40;
    EXPECT_EQ(readFile(at("g.bin")), bytes);
}

TEST_F(Layouts, ThePageDrawsEverySheetInThePaletteAndTheArrangement) {
    std::filesystem::create_directories(at("arquivos"));
    const Bytes bytes = someBytes(32 * 13 + 5, 7);
    writeFile(graphicFile(dir_.path(), 0), bytes);
    // 16 colours: the 4 bpp row 0, whose first four are the 2 bpp row 0.
    writeFile(at("cores.bin"),
              dumpOf({0x0000, 0x7FFF, 0x0000, 0x001F, 0x03E0, 0x7C00, 0x1234, 0x4321, 1, 2, 3, 4, 5, 6, 7, 8}));
    const RunResult result = conversor({"-previa", "-bloco", "2x2", "-largura", "8", "-paleta", "cores.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    for (const char* bits : {"2", "4"}) {
        const std::filesystem::path sheet = at("previa") / (std::string("grafico_000_") + bits + "bpp.png");
        EXPECT_TRUE(
            layouts("sheet " + quoted(sheet) + " " + quoted(graphicFile(dir_.path(), 0)) + " " + bits + " 8 2x2"));
    }
    EXPECT_TRUE(pictures("palette " + quoted(at("previa") / "grafico_000_2bpp.png") + " 000000,FFFFFF,000001,FF0000"));
    EXPECT_TRUE(pictures("palette " + quoted(at("previa") / "grafico_000_4bpp.png") +
                         " 000000,FFFFFF,000001,FF0000,00FF00,0000FF,A58C21,08CE84,080000,100000,180000,210000,"
                         "290000,310000,390000,420000"));
    const std::string page = readText(at("previa.html"));
    EXPECT_NE(page.find("<a href=\"#grafico_000\">"), std::string::npos);
    EXPECT_NE(page.find("Cores: a linha 0 (de 16 cores) de cores.bin"), std::string::npos);
}

// A wholly transparent pixel inside a tile is colour 0; a partly transparent one is refused, named with its
// colour and the colours the picture was matched with.
TEST_F(Layouts, AWhollyTransparentPixelIsIndexZeroAndAPartlyTransparentOneIsRefused) {
    // 0x0000, 0x7FFF, 0x001F, 0x03E0: black, white, red, green.
    writeFile(at("cores.bin"), dumpOf({0x0000, 0x7FFF, 0x001F, 0x03E0}));
    Bytes bytes(16 * 20, 0xFF); // every pixel index 3
    writeFile(at("g.bin"), bytes);
    ASSERT_EQ(conversor({"-png", "2", "-paleta", "cores.bin", "g.bin"}).exitCode, 0);
    // Pixel (3, 2) seen through, whatever its colour: an RGBA save, which loses the record.
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " pixel 3 2 255 0 0 0"));
    RunResult result = conversor({"-bin", "2", "-paleta", "cores.bin", "g.png"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    bytes[2 * 2] = 0xEF; // tile 0, row 2, pixel 3: both planes' bit 4 cleared
    bytes[2 * 2 + 1] = 0xEF;
    EXPECT_EQ(readFile(at("g.bin")), bytes);
    // Pixel (5, 1) half seen through: refused, with the colours given.
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " pixel 5 1 0 255 0 128"));
    result = conversor({"-bin", "2", "-paleta", "cores.bin", "g.png"});
    EXPECT_EQ(result.out, textOut(conversorBanner +
                                  "g.png: o pixel (5, 1) n\xE3o \xE9 opaco (cor #00FF00, alfa 128 de 255) e as cores "
                                  "s\xE3o as da linha 0 (de 4 cores) de cores.bin (despejo de cores); g.bin n\xE3o "
                                  "foi alterado.\n1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(at("g.bin")), bytes);
    // The same with the record put back: the colours are the recorded ones.
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) +
                         " text bpp=2\\ bytes=320\\ cores=000000,FFFFFF,FF0000,00FF00"));
    result = conversor({"-bin", "2", "g.png"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner +
                      "g.png: o pixel (5, 1) n\xE3o \xE9 opaco (cor #00FF00, alfa 128 de 255) e as cores "
                      "s\xE3o as 4 registradas no PNG; g.bin n\xE3o foi alterado.\n1 de 1 arquivo n\xE3o foi "
                      "convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(at("g.bin")), bytes);
}

// A -paleta given again to a picture that records its colours: the record holds, and the run says so.
// A refused option's message is the program's own text: in a UTF-8 locale it comes in UTF-8, every letter of it.
TEST_F(Layouts, ARefusedOptionIsSaidInTheCharacterSetOfTheLocale) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const RunResult result = runConversor({"-png", "4", "-largura", "0", "g.bin"}, dir_.path(), "LC_ALL=C.UTF-8 ");
    EXPECT_EQ(result.out, conversorBanner +
                              "-largura 0: o n\xC3\xBAmero de tiles por linha deve ser de 1 a 64. Nada foi "
                              "lido nem gravado.\n");
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(Layouts, TheRecordHoldsOverADifferingPalette) {
    writeFile(at("cores.bin"), dumpOf({0x0000, 0x7FFF, 0x001F, 0x03E0}));
    writeFile(at("outras.bin"), dumpOf({0x1111, 0x2222, 0x3333, 0x4444}));
    const Bytes bytes = someBytes(16 * 20, 11);
    writeFile(at("g.bin"), bytes);
    ASSERT_EQ(conversor({"-png", "2", "-paleta", "cores.bin", "g.bin"}).exitCode, 0);
    writeFile(at("g.bin"), Bytes(bytes.size(), 0));
    const RunResult result = conversor({"-bin", "2", "-paleta", "outras.bin", "g.png"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "g.bin gravado de g.png (320 bytes).\n" +
                                  changedLine(Bytes(bytes.size(), 0), bytes, 2) +
                                  "Aviso: g.png registra as "
                                  "cores com que foi feito, outras que as de -paleta; valeram as "
                                  "registradas.\n1 arquivo convertido.\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(at("g.bin")), bytes);
}

// --- Every palette source, end to end --------------------------------------------------------------------------

// The RGB sources' colours: entry i is (i, 255 - i, 37 i mod 256), every one different.
struct Triple {
    std::uint8_t r, g, b;
};

Triple rgbEntry(std::size_t i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 37)};
}

std::string rgbHexes(std::size_t n, std::size_t count) {
    std::string list;
    for (std::size_t i = n; i < n + count; ++i) {
        char text[8];
        const Triple c = rgbEntry(i);
        std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
        list += (list.empty() ? "" : ",") + std::string(text);
    }
    return list;
}

Bytes rgbTriples(std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const Triple c = rgbEntry(i);
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
    }
    return bytes;
}

Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// 16 colours as a JASC-PAL file, with the Windows line ends that the editors write.
Bytes jascFile() {
    std::string text = "JASC-PAL\r\n0100\r\n16\r\n";
    for (std::size_t i = 0; i < 16; ++i) {
        const Triple c = rgbEntry(i);
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
    }
    return textBytes(text);
}

// 16 colours as a GIMP palette, with its optional lines, a comment and the colours' names.
Bytes gimpFile() {
    std::string text = "GIMP Palette\nName: jogo\nColumns: 4\n# exportada\n";
    for (std::size_t i = 0; i < 16; ++i) {
        const Triple c = rgbEntry(i);
        text += std::to_string(c.r) + "\t" + std::to_string(c.g) + " " + std::to_string(c.b) + "\tcor " +
                std::to_string(i) + "\n";
    }
    return textBytes(text);
}

savestate::Video coloursVideo() {
    savestate::Video video;
    const std::vector<std::uint16_t> colours = distinctColours();
    std::copy(colours.begin(), colours.end(), video.colours.begin());
    return video;
}

Bytes snes9x(int version, bool gzip) {
    Snes9xFixture how;
    how.version = version;
    how.gzip = gzip;
    return snes9xState(coloursVideo(), how);
}

// A cartridge image of four 32 KiB units holding the distinct colours at c10000, behind a copier header or not.
Bytes imageWithColours(bool copierHeader) {
    const std::size_t header = copierHeader ? 512 : 0;
    Bytes image(header + 4 * 0x8000, 0);
    const Bytes colours = dumpOf(distinctColours());
    std::copy(colours.begin(), colours.end(), image.begin() + static_cast<std::ptrdiff_t>(header + 0x10000));
    return image;
}

struct Source {
    const char* what;
    const char* name;
    std::function<Bytes()> file;
    std::vector<std::string> options; // after -paleta NAME
    int row;
    std::string colours; // the row's PNG entries
    std::string kind;    // as the run names it, with the address
};

class Sourced : public Layouts, public ::testing::WithParamInterface<Source> {};

TEST_P(Sourced, DrawsTheRowOfItsColoursAndComesBack) {
    const Source& c = GetParam();
    const Bytes bytes = someBytes(16 * 20, 5);
    writeFile(at("g.bin"), bytes);
    writeFile(at(c.name), c.file());
    std::vector<std::string> args = {"-png", "2", "-paleta", c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("g.bin");
    const RunResult made = conversor(args);
    EXPECT_EQ(made.out,
              textOut(conversorBanner + "g.png gravado: 20 tiles de 2 bpp, 128x16 pixels.\n  Cores: a linha " +
                      std::to_string(c.row) + " (de 4 cores) de " + c.name + " (" + c.kind +
                      ").\n1 arquivo convertido.\n"));
    ASSERT_EQ(made.exitCode, 0);
    EXPECT_TRUE(pictures("palette " + quoted(at("g.png")) + " " + c.colours));
    EXPECT_TRUE(layouts("sheet " + quoted(at("g.png")) + " " + quoted(at("g.bin")) + " 2 16 1x1"));
    writeFile(at("g.bin"), Bytes(bytes.size(), 0));
    const RunResult back = conversor({"-bin", "2", "g.png"});
    ASSERT_EQ(back.exitCode, 0) << back.out;
    EXPECT_EQ(readFile(at("g.bin")), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Sourced,
    ::testing::Values(Source{"snes9x gzip",
                             "jogo.000",
                             [] { return snes9x(11, true); },
                             {"-linha", "1"},
                             1,
                             consoleHexes(distinctColours(), 4, 4),
                             "estado do snes9x"},
                      Source{"snes9x plain",
                             "jogo.frz",
                             [] { return snes9x(11, false); },
                             {},
                             0,
                             consoleHexes(distinctColours(), 0, 4),
                             "estado do snes9x"},
                      Source{"snes9x older version",
                             "jogo.001",
                             [] { return snes9x(10, true); },
                             {"-linha", "63"},
                             63,
                             consoleHexes(distinctColours(), 252, 4),
                             "estado do snes9x"},
                      Source{"ZSNES",
                             "jogo.zst",
                             [] { return zsnesState(coloursVideo()); },
                             {"-linha", "2"},
                             2,
                             consoleHexes(distinctColours(), 8, 4),
                             "estado do ZSNES"},
                      Source{"colour dump",
                             "cgram.dmp",
                             [] { return dumpOf(distinctColours()); },
                             {},
                             0,
                             consoleHexes(distinctColours(), 0, 4),
                             "despejo de cores"},
                      Source{"RGB triples",
                             "jogo.pal",
                             [] { return rgbTriples(256); },
                             {"-linha", "3"},
                             3,
                             rgbHexes(12, 4),
                             "paleta RGB"},
                      Source{"act",
                             "jogo.act",
                             [] {
                                 Bytes act = rgbTriples(256);
                                 act.insert(act.end(), {0x00, 0x10, 0xFF, 0xFF}); // 16 colours, no transparent one
                                 return act;
                             },
                             {"-linha", "1"},
                             1,
                             rgbHexes(4, 4),
                             "paleta .act"},
                      Source{"JASC", "jogo.txt", jascFile, {"-linha", "3"}, 3, rgbHexes(12, 4), "paleta JASC-PAL"},
                      Source{"GIMP", "jogo.gpl", gimpFile, {}, 0, rgbHexes(0, 4), "paleta do GIMP"},
                      Source{"image",
                             "jogo.sfc",
                             [] { return imageWithColours(false); },
                             {"-endereco", "c10000", "-linha", "2"},
                             2,
                             consoleHexes(distinctColours(), 8, 4),
                             "imagem do cartucho em c10000"},
                      Source{"image with copier header",
                             "jogo.smc",
                             [] { return imageWithColours(true); },
                             {"-linha", "1", "-endereco", "C10000"},
                             1,
                             consoleHexes(distinctColours(), 4, 4),
                             "imagem do cartucho em c10000"}),
    [](const ::testing::TestParamInfo<Source>& param) { return caseName(param.param.what); });

// --- Sources that cannot be read, by -png and by -bin: nothing written or changed -------------------------------

struct BadSource {
    const char* what;
    const char* name;
    std::function<Bytes()> file;
    std::vector<std::string> options; // after -paleta NAME
    std::string message;              // after the banner
};

class BadSourceRefused : public Layouts, public ::testing::WithParamInterface<BadSource> {};

TEST_P(BadSourceRefused, ByPngAndByBinWithNothingWritten) {
    const BadSource& c = GetParam();
    const Bytes bytes = someBytes(16 * 20, 6);
    writeFile(at("g.bin"), bytes);
    writeFile(at(c.name), c.file());
    std::vector<std::string> args = {"-png", "2", "-paleta", c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("g.bin");
    std::set<std::string> before = namesIn(dir_.path());
    RunResult result = conversor(args);
    EXPECT_EQ(result.out, textOut(conversorBanner + c.message));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir_.path()), before);
    EXPECT_EQ(readFile(at("g.bin")), bytes);
    // The way back of a picture without its record, which needs the palette again.
    ASSERT_EQ(conversor({"-png", "2", "g.bin"}).exitCode, 0);
    ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " rgb"));
    const Bytes picture = readFile(at("g.png"));
    before = namesIn(dir_.path());
    args[0] = "-bin";
    args.back() = "g.png";
    result = conversor(args);
    EXPECT_EQ(result.out, textOut(conversorBanner + c.message));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir_.path()), before);
    EXPECT_EQ(readFile(at("g.bin")), bytes);
    EXPECT_EQ(readFile(at("g.png")), picture);
}

std::string cannotRead(const std::string& name, const std::string& why) {
    return "A paleta " + name + " n\xE3o p\xF4" + "de ser lida: " + why + ". Nada foi gravado.\n";
}

const std::string unreadableState = "estado salvo ileg\xEDvel: ";

INSTANTIATE_TEST_SUITE_P(
    Layouts, BadSourceRefused,
    ::testing::Values(
        BadSource{"state cut short",
                  "jogo.000",
                  [] {
                      // Cut 20 bytes into the PPU block, which holds the colours.
                      Bytes state = snes9x(11, false);
                      const std::string_view text(reinterpret_cast<const char*>(state.data()), state.size());
                      state.resize(text.find("PPU:") + 11 + 20);
                      return state;
                  },
                  {},
                  cannotRead("jogo.000", unreadableState + "um bloco do estado passa do fim do arquivo")},
        BadSource{"state colour block short",
                  "jogo.000",
                  [] {
                      Snes9xFixture how;
                      how.ppuBytes = 100;
                      return snes9xState(coloursVideo(), how);
                  },
                  {},
                  cannotRead("jogo.000", unreadableState + "o bloco PPU do estado \xE9 curto demais para as cores")},
        BadSource{"gzip stream unfinished",
                  "jogo.000",
                  [] {
                      Bytes state = snes9x(11, true);
                      state.resize(state.size() - 12);
                      return state;
                  },
                  {},
                  cannotRead("jogo.000", unreadableState + "o fluxo gzip do estado termina antes do fim")},
        BadSource{"gzip past 16 MiB",
                  "jogo.000",
                  [] {
                      Bytes state = snes9x(11, false);
                      state.resize(17u << 20, 0);
                      return gzipped(state);
                  },
                  {},
                  cannotRead("jogo.000", unreadableState + "o estado descomprimido passa de 16 MiB")},
        BadSource{"JASC malformed line",
                  "jogo.txt",
                  [] { return textBytes("JASC-PAL\n0100\n2\n1 2 3\n4 x 6\n"); },
                  {},
                  cannotRead("jogo.txt", "linha malformada (linha 5)")},
        BadSource{"JASC value above 255",
                  "jogo.txt",
                  [] { return textBytes("JASC-PAL\n0100\n2\n1 2 256\n4 5 6\n"); },
                  {},
                  cannotRead("jogo.txt", "valor de cor acima de 255 (linha 4)")},
        BadSource{"GIMP malformed line",
                  "jogo.gpl",
                  [] { return textBytes("GIMP Palette\n# cores\n1 2\n"); },
                  {},
                  cannotRead("jogo.gpl", "linha malformada (linha 3)")},
        BadSource{"GIMP value above 255",
                  "jogo.gpl",
                  [] { return textBytes("GIMP Palette\n1 2 3 a\n300 0 0 b\n"); },
                  {},
                  cannotRead("jogo.gpl", "valor de cor acima de 255 (linha 3)")},
        BadSource{"odd-sized dump",
                  "cgram.dmp",
                  [] { return Bytes(31, 0); },
                  {},
                  cannotRead("cgram.dmp", "um despejo de cores tem um n\xFAmero \xEDmpar de bytes")},
        BadSource{"unrecognised",
                  "cores.bin",
                  [] { return Bytes(600, 7); },
                  {},
                  cannotRead("cores.bin", "n\xE3o \xE9 uma paleta conhecida (despejo de cores, RGB, .act, JASC-PAL, "
                                          "GIMP, estado salvo ou imagem)")},
        BadSource{"row past the palette's end",
                  "cgram.dmp",
                  [] {
                      return dumpOf({0, 1, 2, 3, 4, 5});
                  },
                  {"-linha", "1"},
                  "A paleta cgram.dmp tem 6 cores: n\xE3o tem a linha 1 de 4 cores (cores 4 a 7). Nada foi "
                  "gravado.\n"},
        BadSource{"address outside the image",
                  "jogo.sfc",
                  [] { return Bytes(0x8000, 0); },
                  {"-endereco", "c1fff0"},
                  cannotRead("jogo.sfc", "o endere\xE7o fica fora da imagem")},
        BadSource{"row running past the image",
                  "jogo.sfc",
                  [] { return Bytes(0x8000, 0); },
                  {"-endereco", "c07ffc"},
                  "A paleta jogo.sfc tem 2 cores: n\xE3o tem a linha 0 de 4 cores (cores 0 a 3). Nada foi "
                  "gravado.\n"},
        BadSource{"image without an address",
                  "jogo.sfc",
                  [] { return Bytes(0x8000, 0); },
                  {},
                  cannotRead("jogo.sfc", "\xE9 uma imagem do cartucho: falta -endereco")},
        BadSource{"address for a file that is no image",
                  "jogo.gpl",
                  gimpFile,
                  {"-endereco", "c10000"},
                  cannotRead("jogo.gpl", "-endereco s\xF3 vale para uma imagem do cartucho, e o arquivo \xE9 "
                                         "paleta do GIMP")}),
    [](const ::testing::TestParamInfo<BadSource>& param) { return caseName(param.param.what); });

// --- Refusals of -png and -bin, nothing written or changed -----------------------------------------------------

struct Refusal {
    const char* what;
    std::vector<std::string> made;  // the -png run, "" when the picture is the map's
    std::vector<std::string> edits; // pictures.py edits of g.png
    std::vector<std::string> back;  // the -bin run, or the failing run itself when `made` is empty
    std::string message;            // after the banner
};

class Refused : public Layouts, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, SaysWhyAndLeavesEveryFile) {
    const Refusal& c = GetParam();
    const Bytes bytes = someBytes(16 * 20, 3);
    writeFile(at("g.bin"), bytes);
    writeFile(at("cores.bin"), dumpOf({0x0000, 0x7FFF, 0x0000, 0x001F, 0x03E0, 0x7C00, 0x1234, 0x4321}));
    writeFile(at("curto.bin"), Bytes{1, 2, 3});
    writeFile(at("m.bin"), Bytes{0, 0, 1, 0});
    if (!c.made.empty()) {
        const RunResult made = conversor(c.made);
        ASSERT_EQ(made.exitCode, 0) << made.out;
    }
    for (const std::string& step : c.edits) {
        ASSERT_TRUE(pictures("edit " + quoted(at("g.png")) + " " + quoted(at("g.png")) + " " + step));
    }
    const std::set<std::string> before = namesIn(dir_.path());
    const RunResult result = conversor(c.back);
    EXPECT_EQ(result.out, textOut(conversorBanner + c.message));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(at("g.bin")), bytes);
    EXPECT_EQ(namesIn(dir_.path()), before);
}

const std::string notConverted = "1 de 1 arquivo n\xE3o foi convertido.\n";

INSTANTIATE_TEST_SUITE_P(
    Layouts, Refused,
    ::testing::Values(
        Refusal{"other arrangement",
                {"-png", "2", "-bloco", "2x2", "g.bin"},
                {},
                {"-bin", "2", "-bloco", "1x2", "g.png"},
                "g.png foi feito com -largura 16 -bloco 2x2, n\xE3o com -largura 16 -bloco 1x2: d\xEA as mesmas "
                "op\xE7\xF5"
                "es ou nenhuma; g.bin n\xE3o foi alterado.\n" +
                    notConverted},
        Refusal{"colour of no entry",
                {"-png", "2", "-paleta", "cores.bin", "g.bin"},
                {"pixel 3 9 0 0 2"},
                {"-bin", "2", "-paleta", "cores.bin", "g.png"},
                "g.png: o pixel (3, 9) tem a cor #000002, que n\xE3o \xE9 nenhuma das cores da linha 0 (de 4 cores) "
                "de cores.bin (despejo de cores); g.bin n\xE3o foi alterado.\n" +
                    notConverted},
        Refusal{"colour not of the record",
                {"-png", "2", "-paleta", "cores.bin", "-linha", "1", "g.bin"},
                {"index 0 0 3", "text bpp=2\\ bytes=320\\ cores=03E000,FFFF00,000000,1234FF"},
                {"-bin", "2", "g.png"},
                "g.png: o pixel (0, 0) tem a cor #08CE84, entrada 3 da paleta, que n\xE3o \xE9 nenhuma das 4 cores "
                "registradas no PNG; g.bin n\xE3o foi alterado.\n" +
                    notConverted},
        Refusal{"palette picture back without its palette",
                {"-png", "2", "-paleta", "cores.bin", "-linha", "1", "g.bin"},
                {"rgb"},
                {"-bin", "2", "g.png"},
                "g.png: o pixel (0, 0) tem a cor #00FF00, que n\xE3o \xE9 um dos 4 cinzas de 2 bpp (um PNG feito com "
                "-paleta precisa da mesma -paleta para voltar); g.bin n\xE3o foi alterado.\n" +
                    notConverted},
        Refusal{"record with a short colour list",
                {"-png", "2", "g.bin"},
                {"text bpp=2\\ bytes=320\\ cores=000000,FFFFFF"},
                {"-bin", "2", "g.png"},
                "g.png tem o registro do conversor (o bloco tEXt \"conversor\") danificado; g.bin n\xE3o foi "
                "alterado.\n" +
                    notConverted},
        Refusal{"record of the default arrangement spelt out",
                {"-png", "2", "g.bin"},
                {"text bpp=2\\ bytes=320\\ largura=16\\ bloco=1x1"},
                {"-bin", "2", "g.png"},
                "g.png tem o registro do conversor (o bloco tEXt \"conversor\") danificado; g.bin n\xE3o foi "
                "alterado.\n" +
                    notConverted},
        Refusal{"map picture back",
                {"-mapa", "2", "m.bin", "g.bin"},
                {},
                {"-bin", "2", "m_mapa.png"},
                "m_mapa.png \xE9 a imagem de um mapa (feita por -mapa), que serve s\xF3 para ver: -bin n\xE3o a "
                "converte; nada foi gravado.\n" +
                    notConverted},
        Refusal{"odd dump",
                {},
                {},
                {"-png", "2", "-paleta", "curto.bin", "g.bin"},
                "A paleta curto.bin n\xE3o p\xF4"
                "de ser lida: um despejo de cores tem um n\xFAmero \xEDmpar de bytes. Nada foi gravado.\n"},
        Refusal{"row past the palette",
                {},
                {},
                {"-png", "2", "-paleta", "cores.bin", "-linha", "2", "g.bin"},
                "A paleta cores.bin tem 8 cores: n\xE3o tem a linha 2 de 4 cores (cores 8 a 11). Nada foi gravado.\n"},
        Refusal{"address for a dump",
                {},
                {},
                {"-png", "2", "-paleta", "cores.bin", "-endereco", "c10000", "g.bin"},
                "A paleta cores.bin n\xE3o p\xF4"
                "de ser lida: -endereco s\xF3 vale para uma imagem do cartucho, e o arquivo \xE9 despejo de cores. "
                "Nada foi gravado.\n"},
        Refusal{"palette missing",
                {},
                {},
                {"-bin", "4", "-paleta", "nada.pal", "g.png"},
                "Arquivo n\xE3o encontrado: nada.pal\nNada foi gravado.\n"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return caseName(param.param.what); });

// --- Tilemaps ------------------------------------------------------------------------------------------------

// A map of 3 rows of 5 entries and one more: flips, palette rows, numbers below K = 2 and past the 6 tiles.
Bytes mapBytes() {
    const std::vector<std::uint16_t> entries = {
        0x0002, 0x4003, 0x8004, 0xC005, 0x0406, // tiles 0-4 of the file, flipped every way, row 1
        0x0001, 0x0807, 0x0C08, 0x1002, 0x1403, // below K; tile 5 in row 2; past the file; rows 3-5
        0x1804, 0x1C05, 0x2006, 0x03FF, 0x0000, // rows 6 and 7, priority; past; below
        0x0403,                                 // a last row with one entry
    };
    return dumpOf(entries);
}

struct MapCase {
    const char* what;
    int bits;
    std::vector<std::string> options;
    std::string rows; // layouts.py's ROWS: "" for greys
    std::string out;  // after "m_mapa.png gravado: 16 entradas, 5 por linha, 40x32 pixels, ..."
    bool rgb = false; // the colours of unicas.bin, all different, so that the picture is RGB at 8 bpp
};

class MapDrawn : public Layouts, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapDrawn, MatchesTheModelCellByCell) {
    const MapCase& c = GetParam();
    writeFile(at("m.bin"), mapBytes());
    writeFile(at("t.bin"), someBytes(static_cast<std::size_t>(8 * c.bits) * 6 + 3, 9));
    writeFile(at("cores.bin"), wholeDump());
    writeFile(at("unicas.bin"), dumpOf(distinctColours()));
    std::vector<std::string> args = {"-mapa", std::to_string(c.bits), "-largura", "5", "-inicio", "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"m.bin", "t.bin"});
    const RunResult result = conversor(args);
    EXPECT_EQ(result.out,
              textOut(conversorBanner +
                      "m_mapa.png gravado: 16 entradas, 5 por linha, 40x32 pixels, com "
                      "os tiles de t.bin em " +
                      std::to_string(c.bits) + " bpp a partir do tile 2.\n" + c.out +
                      "  4 de 16 entradas n\xE3o t\xEAm tile (n\xFAmero abaixo de 2 ou al\xE9m do \xFAltimo "
                      "tile de t.bin): aparecem como um xadrez escuro.\n"));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_TRUE(pngcheckPasses(at("m_mapa.png")));
    EXPECT_TRUE(layouts("map " + quoted(at("m_mapa.png")) + " " + quoted(at("m.bin")) + " " + quoted(at("t.bin")) +
                        " " + std::to_string(c.bits) + " 5 2" + (c.rows.empty() ? "" : " " + c.rows) +
                        (c.rgb ? " " + quoted(at("unicas.bin")) : "")));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MapDrawn,
    ::testing::Values(MapCase{"greys at 2 bpp", 2, {}, "", ""}, MapCase{"greys at 4 bpp", 4, {}, "", ""},
                      MapCase{"greys at 8 bpp", 8, {}, "", ""},
                      MapCase{"palette rows at 2 bpp",
                              2,
                              {"-paleta", "cores.bin", "-linha", "8"},
                              "8",
                              "  Cores: a linha 8 (de 4 cores) de cores.bin (despejo de cores), mais a linha de cada "
                              "entrada.\n"},
                      MapCase{"palette rows at 4 bpp",
                              4,
                              {"-paleta", "cores.bin"},
                              "0",
                              "  Cores: a linha 0 (de 16 cores) de cores.bin (despejo de cores), mais a linha de cada "
                              "entrada.\n"},
                      // 256 colours and the checker's two: more than an indexed picture holds.
                      MapCase{"palette at 8 bpp in RGB",
                              8,
                              {"-paleta", "unicas.bin"},
                              "0",
                              "  Cores: a linha 0 (de 256 cores) de unicas.bin (despejo de cores).\n",
                              true}),
    [](const ::testing::TestParamInfo<MapCase>& param) { return caseName(param.param.what); });

struct MapRefusal {
    const char* what;
    Bytes map;
    std::vector<std::string> args;
    std::string message;
};

class MapRefused : public Layouts, public ::testing::WithParamInterface<MapRefusal> {};

TEST_P(MapRefused, WritesNothing) {
    const MapRefusal& c = GetParam();
    writeFile(at("m.bin"), c.map);
    writeFile(at("t.bin"), someBytes(64, 1));
    writeFile(at("cores.bin"), dumpOf({0, 1, 2, 3}));
    const std::set<std::string> before = namesIn(dir_.path());
    const RunResult result = conversor(c.args);
    EXPECT_EQ(result.out, textOut(conversorBanner + c.message));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MapRefused,
    ::testing::Values(
        MapRefusal{"odd map",
                   {0, 0, 0},
                   {"-mapa", "2", "m.bin", "t.bin"},
                   "m.bin tem 3 bytes: um mapa tem entradas de 2 bytes, e ao menos uma; nada foi gravado.\n"},
        MapRefusal{"empty map",
                   {},
                   {"-mapa", "2", "m.bin", "t.bin"},
                   "m.bin tem 0 bytes: um mapa tem entradas de 2 bytes, e ao menos uma; nada foi gravado.\n"},
        MapRefusal{"tiles missing",
                   {0, 0},
                   {"-mapa", "2", "m.bin", "x.bin"},
                   "Arquivo n\xE3o encontrado: x.bin\nNada foi gravado.\n"},
        MapRefusal{"map row past the palette",
                   {0x00, 0x04},
                   {"-mapa", "2", "-paleta", "cores.bin", "m.bin", "t.bin"},
                   "A paleta cores.bin tem 4 cores: n\xE3o tem a linha 1 de 4 cores (cores 4 a 7). Nada foi "
                   "gravado.\n"}),
    [](const ::testing::TestParamInfo<MapRefusal>& param) { return caseName(param.param.what); });

} // namespace

// End-to-end runs of conversor: graphic files to PNG sheets that Pillow and pypng read as their tiles, PNGs as
// image editors save them back to the same bytes, every refusal with its message and the graphic file left as
// it was, and the sample image through the whole trip unchanged.
#include "pictures.h"
#include "png_files.h"
#include "programs.h"
#include "workfolder/workfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using testing_support::PrintTo;

const std::string usage =
    "Uso:\n"
    "conversor.exe -png <2|4|8> [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco LxA] [arquivo.bin "
    "...]\n"
    "conversor.exe -bin [<2|4|8>] [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco LxA] [arquivo.png "
    "...]\n"
    "conversor.exe -previa [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco LxA] [-estado ESTADO]\n"
    "conversor.exe -mapa <2|4|8> [-largura E] [-inicio K] [-paleta ARQUIVO [-linha N] [-endereco HEX]] MAPA.bin "
    "TILES.bin\n"
    "conversor.exe -estado ESTADO\n"
    "\n";

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Bytes of a graphic file that draws something in every plane: no two tiles alike.
Bytes graphicBytes(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + seed * 40503u) >> 11);
    }
    return bytes;
}

// The name that conversor prints for graphic `graphic` with extension `extension`, when it found the file itself.
std::string foundName(int graphic, const std::string& extension) {
    const std::string name = graphicName(graphic);
    return name.substr(0, name.size() - 4) + extension;
}

std::filesystem::path pngFile(const std::filesystem::path& dir, int graphic) {
    return graphicFile(dir, graphic).replace_extension(".png");
}

class Conversor : public ::testing::Test {
protected:
    // Writes graphic file `graphic` and gives its bytes.
    Bytes putGraphic(int graphic, const Bytes& bytes) {
        std::filesystem::create_directories(dir_ / "arquivos");
        writeFile(graphicFile(dir_.path(), graphic), bytes);
        return bytes;
    }
    RunResult conversor(const std::vector<std::string>& args) { return runConversor(args, dir_.path()); }

    TempDir dir_;
};

struct Usage {
    const char* what;
    std::vector<std::string> args;
};

class ConversorUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(ConversorUsage, PrintsTheFormsAndTouchesNothing) {
    TempDir dir;
    const RunResult result = runConversor(GetParam().args, dir.path());
    EXPECT_EQ(result.out, textOut(conversorBanner + usage));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Conversor, ConversorUsage,
                         ::testing::Values(Usage{"nothing", {}}, Usage{"no BPP", {"-png"}},
                                           Usage{"BPP 3", {"-png", "3"}}, Usage{"BPP 16", {"-bin", "16"}},
                                           Usage{"BPP not a number", {"-bin", "x"}},
                                           Usage{"unknown form", {"-gif", "4"}},
                                           Usage{"preview with more", {"-previa", "x"}},
                                           Usage{"state without its file", {"-estado"}},
                                           Usage{"state with two files", {"-estado", "a.000", "b.000"}},
                                           Usage{"state with an option", {"-estado", "-paleta", "p.pal", "a.000"}},
                                           Usage{"form in capitals", {"-PNG", "4"}}),
                         [](const ::testing::TestParamInfo<Usage>& param) { return caseName(param.param.what); });

TEST_F(Conversor, WritesEachGraphicAsTheSheetOfItsTilesInGreys) {
    struct Graphic {
        int number;
        std::size_t length;
    };
    // 4 bits a pixel: 32 bytes a tile. One row of tiles and part of another, fewer than a row, a length that is
    // no whole number of tiles, and files with no whole tile.
    const std::vector<Graphic> graphics = {{0, 32 * 21}, {1, 32 * 3}, {2, 32 * 5 + 7}, {3, 31}, {4, 0}};
    for (const Graphic& graphic : graphics) {
        putGraphic(graphic.number, graphicBytes(graphic.length, static_cast<std::uint32_t>(graphic.number)));
    }
    const RunResult result = conversor({"-png", "4"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + foundName(0, ".png") + " gravado: 21 tiles de 4 bpp, 128x16 pixels.\n" +
                      foundName(1, ".png") + " gravado: 3 tiles de 4 bpp, 128x8 pixels.\n" + foundName(2, ".png") +
                      " gravado: 5 tiles de 4 bpp, 128x8 pixels.\n  Os \xFAltimos 7 bytes de " + foundName(2, ".bin") +
                      " n\xE3o formam um tile inteiro: ficam fora do PNG, e -bin os mant\xE9m como est\xE3o.\n" +
                      foundName(3, ".bin") +
                      " tem 31 bytes, menos que um tile de 4 bpp (32 bytes): nenhum PNG foi gravado.\n" +
                      foundName(4, ".bin") +
                      " tem 0 bytes, menos que um tile de 4 bpp (32 bytes): nenhum PNG foi gravado.\n"
                      "5 arquivos convertidos.\n"));
    EXPECT_EQ(result.exitCode, 0);
    for (int graphic = 0; graphic < 3; ++graphic) {
        const std::filesystem::path png = pngFile(dir_.path(), graphic);
        EXPECT_TRUE(pngcheckPasses(png)) << png;
        EXPECT_TRUE(pictures("check " + quoted(png) + " " + quoted(graphicFile(dir_.path(), graphic)) + " 4"));
    }
    EXPECT_FALSE(std::filesystem::exists(pngFile(dir_.path(), 3)));
    EXPECT_FALSE(std::filesystem::exists(pngFile(dir_.path(), 4)));
}

TEST_F(Conversor, WritesSheetsAtEveryDepthThatPillowReadsAsTheTiles) {
    for (const int bits : {2, 4, 8}) {
        SCOPED_TRACE(bits);
        const Bytes bytes = putGraphic(7, graphicBytes(8 * static_cast<std::size_t>(bits) * 37 + 3, 9));
        const RunResult result = conversor({"-png", std::to_string(bits), "arquivos/grafico_007.bin"});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        const std::filesystem::path png = pngFile(dir_.path(), 7);
        EXPECT_TRUE(pngcheckPasses(png));
        EXPECT_TRUE(
            pictures("check " + quoted(png) + " " + quoted(graphicFile(dir_.path(), 7)) + " " + std::to_string(bits)));
    }
}

// Each step an image editor may take when it saves a sheet again: the graphic file comes back byte for byte.
struct EditorSave {
    const char* what;
    const char* step;
    int bits;
};

class ConversorEditorSave : public Conversor, public ::testing::WithParamInterface<EditorSave> {};

TEST_P(ConversorEditorSave, GivesTheGraphicFileBack) {
    const EditorSave& save = GetParam();
    // Two rows of tiles, the second not full, and 5 bytes after the last tile, which come back as they are.
    const Bytes bytes = putGraphic(12, graphicBytes(8 * static_cast<std::size_t>(save.bits) * 19 + 5, 12));
    ASSERT_EQ(conversor({"-png", std::to_string(save.bits)}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 12);
    ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " " + save.step));
    // A file of other bytes in its place: the run must write it from the pixels.
    writeFile(graphicFile(dir_.path(), 12), Bytes(bytes.size() - 5, 0xA5));
    std::ofstream(graphicFile(dir_.path(), 12), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(bytes.data() + bytes.size() - 5), 5);

    const Bytes before = readFile(graphicFile(dir_.path(), 12));
    const RunResult result = conversor({"-bin", std::to_string(save.bits)});
    EXPECT_EQ(result.out, textOut(conversorBanner + foundName(12, ".bin") + " gravado de " + foundName(12, ".png") +
                                  " (" + std::to_string(bytes.size()) + " bytes).\n" +
                                  changedLine(before, bytes, save.bits) + "1 arquivo convertido.\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 12)), bytes);
}

INSTANTIATE_TEST_SUITE_P(Conversor, ConversorEditorSave,
                         ::testing::Values(EditorSave{"as written", "text bpp=2\\ bytes=309", 2},
                                           EditorSave{"RGB", "rgb", 2}, EditorSave{"RGBA", "rgba", 4},
                                           EditorSave{"grey", "grey", 4}, EditorSave{"grey of 16 bits", "grey16", 8},
                                           EditorSave{"palette reversed", "reorder", 4},
                                           EditorSave{"greys repeated and unused entries", "repeat", 2},
                                           EditorSave{"interlaced RGB", "interlace", 8},
                                           EditorSave{"interlaced 2 bpp", "interlace", 2}),
                         [](const ::testing::TestParamInfo<EditorSave>& param) { return caseName(param.param.what); });

TEST_F(Conversor, AnEditedPixelChangesExactlyItsBits) {
    const Bytes bytes = putGraphic(20, graphicBytes(32 * 40, 20));
    ASSERT_EQ(conversor({"-png", "4"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 20);
    // Pixel (61, 13): tile 16 + 7 (the second row's eighth), its row 5, its pixel 5, given index 9 = 0b1001.
    ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " index 61 13 9"));
    ASSERT_EQ(conversor({"-bin", "4"}).exitCode, 0);

    Bytes expected = bytes;
    const std::size_t tile = 23 * 32;
    for (int plane = 0; plane < 4; ++plane) {
        std::uint8_t& byte = expected[tile + static_cast<std::size_t>(plane / 2 * 16 + 5 * 2 + plane % 2)];
        const int bit = 9 >> plane & 1;
        byte = static_cast<std::uint8_t>(bit ? byte | 0x04 : byte & ~0x04); // pixel 5 is bit 2
    }
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 20)), expected);
}

// -bin says how many pixels of how many tiles the picture changed: the picture is of the file `now`, taken back over
// the file it was before (`now` with bits flipped), so that a lossy save, a wrong BPP or a stray edit shows.
struct Change {
    const char* what;
    int bits;
    std::vector<std::pair<std::size_t, std::uint8_t>> flips; // a byte of the file and the bits flipped in it
    const char* line;
};

class ConversorChange : public Conversor, public ::testing::WithParamInterface<Change> {};

TEST_P(ConversorChange, SaysHowManyPixelsOfHowManyTilesChanged) {
    const Change& change = GetParam();
    // 20 tiles and 3 bytes after the last of them.
    const Bytes now = putGraphic(40, graphicBytes(20 * 8 * static_cast<std::size_t>(change.bits) + 3, 40));
    ASSERT_EQ(conversor({"-png", std::to_string(change.bits)}).exitCode, 0);
    Bytes before = now;
    for (const auto& [at, mask] : change.flips) {
        before[at] = static_cast<std::uint8_t>(before[at] ^ mask);
    }
    writeFile(graphicFile(dir_.path(), 40), before);

    const RunResult result = conversor({"-bin", std::to_string(change.bits)});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + foundName(40, ".bin") + " gravado de " + foundName(40, ".png") + " (" +
                      std::to_string(now.size()) + " bytes).\n" + change.line + "1 arquivo convertido.\n"));
    EXPECT_EQ(result.exitCode, 0);
    // The tiles from the pixels; the 3 bytes after them as the file had them.
    Bytes expected = now;
    std::copy(before.end() - 3, before.end(), expected.end() - 3);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 40)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Conversor, ConversorChange,
    ::testing::Values(
        Change{"nothing", 4, {}, "  Nenhum pixel mudou.\n"},
        // The bytes after the last tile are no pixels; -bin keeps them as the file has them.
        Change{"only after the last tile", 2, {{20 * 16 + 1, 0xFF}}, "  Nenhum pixel mudou.\n"},
        Change{"one pixel", 2, {{0, 0x80}}, "  1 pixel mudou, em 1 tile.\n"},
        // Planes 0 and 1 of one pixel (row 3, pixel 2 of tile 7): still one pixel.
        Change{"two planes of one pixel", 4, {{7 * 32 + 6, 0x20}, {7 * 32 + 7, 0x20}}, "  1 pixel mudou, em 1 tile.\n"},
        // Plane 2 of 4 bpp lies in the tile's second half.
        Change{"pixels of two tiles", 4, {{0, 0x81}, {19 * 32 + 16, 0x01}}, "  3 pixels mudaram, em 2 tiles.\n"},
        Change{"a whole tile at 8 bpp",
               8,
               {{64 * 5 + 0, 0xFF},
                {64 * 5 + 1, 0xFF},
                {64 * 5 + 2, 0xFF},
                {64 * 5 + 3, 0xFF},
                {64 * 5 + 4, 0xFF},
                {64 * 5 + 5, 0xFF},
                {64 * 5 + 6, 0xFF},
                {64 * 5 + 7, 0xFF},
                {64 * 5 + 8, 0xFF},
                {64 * 5 + 9, 0xFF},
                {64 * 5 + 10, 0xFF},
                {64 * 5 + 11, 0xFF},
                {64 * 5 + 12, 0xFF},
                {64 * 5 + 13, 0xFF},
                {64 * 5 + 14, 0xFF},
                {64 * 5 + 15, 0xFF}},
               "  64 pixels mudaram, em 1 tile.\n"}),
    [](const ::testing::TestParamInfo<Change>& param) { return caseName(param.param.what); });

// Where an editor dropped the record, an indexed picture whose palette has exactly 2^B distinct entries at a bit depth
// of B says B. 256 bytes are a 128x8 sheet at 2 and at 4 bpp alike, and every grey of 2 bpp is one of 4 bpp: the
// palette is what is left to tell them apart.
TEST_F(Conversor, APictureWithoutItsRecordThatShowsAnotherDepthIsRefused) {
    const Bytes bytes = putGraphic(60, graphicBytes(256, 60));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 60);
    ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " resize 128 8")); // saved again, no record
    const RunResult result = conversor({"-bin", "4"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + foundName(60, ".png") +
                      " n\xE3o tem o registro do conversor, mas sua paleta de 4 cores em 2 bits diz que foi "
                      "feito com -png 2, n\xE3o 4: use conversor -bin 2; " +
                      foundName(60, ".bin") + " n\xE3o foi alterado.\n1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 60)), bytes);
}

// -bin without a BPP takes each picture at the one it says, by its record or by its palette: a folder of 2 bpp and
// 4 bpp pictures comes back in one run.
TEST_F(Conversor, WithoutABppEachPictureComesBackAtTheOneItSays) {
    const Bytes two = putGraphic(61, graphicBytes(16 * 9 + 2, 61));
    const Bytes four = putGraphic(62, graphicBytes(32 * 9, 62));
    ASSERT_EQ(conversor({"-png", "2", "arquivos/grafico_061.bin"}).exitCode, 0);
    ASSERT_EQ(conversor({"-png", "4", "arquivos/grafico_062.bin"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 61);
    ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " reorder")); // the palette reversed, no record
    // Other tiles in their place, the 2 bytes after the last tile kept: the run must write them from the pixels.
    Bytes twoBefore(two.size(), 0);
    std::copy(two.end() - 2, two.end(), twoBefore.end() - 2);
    writeFile(graphicFile(dir_.path(), 61), twoBefore);
    writeFile(graphicFile(dir_.path(), 62), Bytes(four.size(), 0));

    const RunResult result = conversor({"-bin"});
    EXPECT_EQ(result.out, textOut(conversorBanner + foundName(61, ".bin") + " gravado de " + foundName(61, ".png") +
                                  " (146 bytes, 2 bpp).\n" + changedLine(twoBefore, two, 2) + foundName(62, ".bin") +
                                  " gravado de " + foundName(62, ".png") + " (288 bytes, 4 bpp).\n" +
                                  changedLine(Bytes(four.size(), 0), four, 4) + "2 arquivos convertidos.\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 61)), two);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 62)), four);
}

// A picture that says no BPP (saved as RGB, without its record) needs the one given; without it, it is refused.
TEST_F(Conversor, APictureThatSaysNoBppIsRefusedWithoutOne) {
    const Bytes bytes = putGraphic(63, graphicBytes(32 * 3, 63));
    ASSERT_EQ(conversor({"-png", "4"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 63);
    ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " rgb"));
    writeFile(graphicFile(dir_.path(), 63), Bytes(bytes.size(), 0));
    RunResult result = conversor({"-bin", "arquivos/grafico_063.png"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner +
                      "arquivos/grafico_063.png n\xE3o diz com que BPP foi feito (n\xE3o tem o registro do conversor, "
                      "nem \xE9 indexado em 2, 4 ou 8 bits com uma paleta de 4, 16 ou 256 cores distintas): d\xEA o "
                      "BPP, como em conversor -bin 4 arquivos/grafico_063.png; arquivos/grafico_063.bin n\xE3o foi "
                      "alterado.\n1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 63)), Bytes(bytes.size(), 0));
    result = conversor({"-bin", "4", "arquivos/grafico_063.png"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 63)), bytes);
}

// Another file's picture is said to be that before any BPP: no BPP makes it this file's.
TEST_F(Conversor, AnotherFilesPictureIsSaidBeforeItsBpp) {
    putGraphic(64, graphicBytes(32 * 4, 64));
    ASSERT_EQ(conversor({"-png", "4"}).exitCode, 0);
    const Bytes bytes = putGraphic(65, graphicBytes(16 * 5, 65));
    std::filesystem::copy_file(pngFile(dir_.path(), 64), pngFile(dir_.path(), 65));
    const RunResult result = conversor({"-bin", "2", "arquivos/grafico_065.png"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + "arquivos/grafico_065.png foi feito de um arquivo de 128 bytes, mas "
                                        "arquivos/grafico_065.bin tem 80 bytes: n\xE3o \xE9 o PNG deste arquivo; "
                                        "arquivos/grafico_065.bin n\xE3o foi alterado.\n1 de 1 arquivo n\xE3o foi "
                                        "convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 65)), bytes);
}

TEST_F(Conversor, WarnsOfCellsAfterTheLastTileThatAreNotBlackAndIgnoresThem) {
    const Bytes bytes = putGraphic(30, graphicBytes(16 * 5, 30));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 30);
    ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " index 100 3 2"));
    const RunResult result = conversor({"-bin", "2"});
    EXPECT_EQ(result.out, textOut(conversorBanner + foundName(30, ".bin") + " gravado de " + foundName(30, ".png") +
                                  " (80 bytes).\n  Nenhum pixel mudou.\nAviso: " + foundName(30, ".png") +
                                  " tem pixels que n\xE3o s\xE3o pretos depois do \xFAltimo tile; foram ignorados.\n"
                                  "1 arquivo convertido.\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 30)), bytes);
}

// What refuses a PNG, with the message naming it and the fault; the graphic file stays as it was.
struct Refusal {
    const char* what;
    std::vector<std::string> edits; // steps of pictures.py edit, in turn, on the sheet that -png 2 wrote
    std::string message;            // after the PNG's name; "BIN" stands for the graphic file's name
};

class ConversorRefusal : public Conversor, public ::testing::WithParamInterface<Refusal> {};

// What the refusal of a colour adds for a picture that lost its record: the greys were all that -bin had.
const std::string noChunkHint = " (um PNG feito com -paleta precisa da mesma -paleta para voltar)";

// A text chunk of ours that does not say what it must: the picture cannot be trusted to be one that -png wrote.
const std::string damagedRecord =
    " tem o registro do conversor (o bloco tEXt \"conversor\") danificado; BIN n\xE3o foi "
    "alterado.";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_P(ConversorRefusal, NamesTheFaultAndLeavesTheGraphicFile) {
    const Bytes bytes = putGraphic(40, graphicBytes(16 * 20, 40));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 40);
    for (const std::string& step : GetParam().edits) {
        ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " " + step));
    }
    const RunResult result = conversor({"-bin", "2", "arquivos/grafico_040.png"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "arquivos/grafico_040.png" +
                                  replaced(GetParam().message, "BIN", "arquivos/grafico_040.bin") +
                                  "\n1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 40)), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Conversor, ConversorRefusal,
    ::testing::Values(
        Refusal{"colour not a grey",
                {"pixel 3 9 255 0 0"},
                ": o pixel (3, 9) tem a cor #FF0000, que n\xE3o \xE9 um dos 4 cinzas de 2 bpp" + noChunkHint +
                    "; BIN n\xE3o foi alterado."},
        Refusal{"grey of another depth",
                {"pixel 0 0 17 17 17"},
                ": o pixel (0, 0) tem a cor #111111, que n\xE3o \xE9 um dos 4 cinzas de 2 bpp" + noChunkHint +
                    "; BIN n\xE3o foi alterado."},
        Refusal{"first pixel at fault named",
                {"rgb", "pixel 9 2 1 1 1", "pixel 2 9 2 2 2"},
                ": o pixel (9, 2) tem a cor #010101, que n\xE3o \xE9 um dos 4 cinzas de 2 bpp" + noChunkHint +
                    "; BIN n\xE3o foi alterado."},
        Refusal{"pixel not opaque",
                {"pixel 5 1 0 0 0 128"},
                ": o pixel (5, 1) n\xE3o \xE9 opaco (cor #000000, alfa 128 de 255); BIN n\xE3o foi alterado."},
        Refusal{"palette entry not a grey",
                {"repeat", "index 4 0 1"},
                ": o pixel (4, 0) tem a cor #FF0000, entrada 1 da paleta, que n\xE3o \xE9 um dos 4 cinzas de 2 bpp" +
                    noChunkHint + "; BIN n\xE3o foi alterado."},
        // 15 tiles a row hold the 20 tiles in two rows, as -png -largura 15 draws them.
        Refusal{"narrower",
                {"resize 120 16"},
                " tem 120x16 pixels, mas BIN em 2 bpp precisa de 128x16 (120x16 \xE9 o tamanho com -largura 15); BIN "
                "n\xE3o foi alterado."},
        Refusal{"narrower by half a tile",
                {"resize 124 16"},
                " tem 124x16 pixels, mas BIN em 2 bpp precisa de 128x16; BIN n\xE3o foi alterado."},
        Refusal{"of the size of another width",
                {"resize 160 8"},
                " tem 160x8 pixels, mas BIN em 2 bpp precisa de 128x16 (160x8 \xE9 o tamanho com -largura 20); BIN "
                "n\xE3o foi alterado."},
        // 10 tiles of 4 bpp in one row of 10; at 2 bpp 20 tiles would take two.
        Refusal{"of the size of another width and depth",
                {"resize 80 8"},
                " tem 80x8 pixels, mas BIN em 2 bpp precisa de 128x16 (80x8 \xE9 o tamanho em 4 bpp com -largura 10); "
                "BIN n\xE3o foi alterado."},
        Refusal{"taller",
                {"resize 128 24"},
                " tem 128x24 pixels, mas BIN em 2 bpp precisa de 128x16; BIN n\xE3o foi alterado."},
        // 320 bytes are 10 tiles of 4 bpp and 5 of 8 bpp: one row of tiles at either.
        Refusal{
            "of the size of other depths",
            {"resize 128 8"},
            " tem 128x8 pixels, mas BIN em 2 bpp precisa de 128x16 (128x8 \xE9 o tamanho em 4 ou 8 bpp); BIN n\xE3o "
            "foi alterado."},
        Refusal{"recorded depth other",
                {"text bpp=4\\ bytes=320"},
                " foi feito com -png 4, n\xE3o 2: use conversor -bin 4; BIN n\xE3o foi alterado."},
        Refusal{
            "recorded length other",
            {"text bpp=2\\ bytes=330"},
            " foi feito de um arquivo de 330 bytes, mas BIN tem 320 bytes: n\xE3o \xE9 o PNG deste arquivo; BIN n\xE3o "
            "foi alterado."},
        Refusal{"recorded depth 16", {"text bpp=16\\ bytes=320"}, damagedRecord},
        Refusal{"recorded depth negative", {"text bpp=-4\\ bytes=320"}, damagedRecord},
        Refusal{"recorded depth past any number", {"text bpp=99999999999999999999\\ bytes=320"}, damagedRecord},
        Refusal{"recorded depth 3", {"text bpp=3\\ bytes=320"}, damagedRecord},
        Refusal{"recorded depth 0", {"text bpp=0\\ bytes=320"}, damagedRecord},
        Refusal{"recorded length past any number", {"text bpp=2\\ bytes=99999999999999999999"}, damagedRecord},
        Refusal{"record without its length", {"text bpp=2"}, damagedRecord},
        Refusal{"record with a line end after it", {"text 'bpp=2 bytes=320\n'"}, damagedRecord},
        Refusal{"record empty", {"text ''"}, damagedRecord}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return caseName(param.param.what); });

// Damaged files, cut or changed by the test itself.
struct Damaged {
    const char* what;
    std::size_t at; // the byte changed, counted from the end when `fromEnd`; or the bytes kept, when `cut`
    bool fromEnd;
    bool cut;
    const char* message;
};

class ConversorDamaged : public Conversor, public ::testing::WithParamInterface<Damaged> {};

TEST_P(ConversorDamaged, IsRefusedWithItsReason) {
    const Damaged& damage = GetParam();
    const Bytes bytes = putGraphic(41, graphicBytes(16 * 20, 41));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 41);
    Bytes file = readFile(png);
    if (damage.cut) {
        file.resize(damage.at);
    } else {
        file[damage.fromEnd ? file.size() - damage.at : damage.at] ^= 0x10;
    }
    writeFile(png, file);
    const RunResult result = conversor({"-bin", "2", "arquivos/grafico_041.png"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "arquivos/grafico_041.png " + damage.message +
                                  "; arquivos/grafico_041.bin n\xE3o foi alterado.\n"
                                  "1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 41)), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Conversor, ConversorDamaged,
    ::testing::Values(Damaged{"signature", 2, false, false,
                              "n\xE3o come\xE7"
                              "a com a assinatura de um PNG"},
                      Damaged{"cut", 60, false, true, "termina antes do fim do PNG (o arquivo foi cortado)"},
                      Damaged{"empty", 0, false, true, "termina antes do fim do PNG (o arquivo foi cortado)"},
                      Damaged{"CRC of IEND", 1, true, false,
                              "tem um bloco que n\xE3o confere com seu CRC (o arquivo foi danificado)"},
                      Damaged{"height", 8 + 8 + 5, false, false,
                              "tem um bloco que n\xE3o confere com seu CRC (o arquivo foi danificado)"}),
    [](const ::testing::TestParamInfo<Damaged>& param) { return caseName(param.param.what); });

// The CRC-32 of PNG chunks (ISO 3309), bit by bit: what a chunk that the test adds needs to be sound.
std::uint32_t chunkCrc(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

// A sound chunk that a reader must understand and that conversor does not know is refused by its name.
TEST_F(Conversor, AnUnknownCriticalChunkIsNamed) {
    const Bytes bytes = putGraphic(41, graphicBytes(16 * 20, 41));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 41);
    Bytes file = readFile(png);
    // Length 2, type ABCD (upper-case first letter: critical), two bytes, the CRC of type and data; before IEND.
    const Bytes typed = {'A', 'B', 'C', 'D', 1, 2};
    const std::uint32_t crc = chunkCrc(typed);
    Bytes chunk = {0, 0, 0, 2};
    chunk.insert(chunk.end(), typed.begin(), typed.end());
    for (const int shift : {24, 16, 8, 0}) {
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    file.insert(file.end() - 12, chunk.begin(), chunk.end());
    writeFile(png, file);
    const RunResult result = conversor({"-bin", "2", "arquivos/grafico_041.png"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner +
                      "arquivos/grafico_041.png tem um bloco cr\xEDtico que o conversor n\xE3o conhece "
                      "(ABCD), sem o qual os pixels n\xE3o podem ser lidos; arquivos/grafico_041.bin n\xE3o "
                      "foi alterado.\n1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 41)), bytes);
}

TEST_F(Conversor, NamesWhatIsMissingAndGoesOnWithTheOtherFiles) {
    const Bytes kept = putGraphic(50, graphicBytes(16 * 4, 50));
    putGraphic(51, graphicBytes(16 * 4, 51));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    std::filesystem::remove(graphicFile(dir_.path(), 51));
    writeFile(dir_ / "arquivos" / "empty.bin", {});
    writeFile(dir_ / "arquivos" / "empty.png", readFile(pngFile(dir_.path(), 50)));
    const RunResult result = conversor({"-bin", "2", "arquivos/grafico_051.png", "arquivos/nada.png",
                                        "arquivos/grafico_050.bin", "arquivos/empty.png", "arquivos/grafico_050.png"});
    EXPECT_EQ(
        result.out,
        textOut(conversorBanner +
                "Falta arquivos/grafico_051.bin, que d\xE1 o tamanho do arquivo e os bytes depois do \xFAltimo "
                "tile: arquivos/grafico_051.png n\xE3o foi convertido.\n"
                "Falta arquivos/nada.bin, que d\xE1 o tamanho do arquivo e os bytes depois do \xFAltimo tile: "
                "arquivos/nada.png n\xE3o foi convertido.\n"
                "arquivos/grafico_050.bin n\xE3o termina em .png: nada foi convertido.\n"
                "arquivos/empty.png foi feito de um arquivo de 64 bytes, mas arquivos/empty.bin tem 0 bytes: "
                "n\xE3o \xE9 o PNG deste arquivo; arquivos/empty.bin n\xE3o foi alterado.\n"
                "arquivos/grafico_050.bin gravado de arquivos/grafico_050.png (64 bytes).\n  Nenhum pixel mudou.\n"
                "4 de 5 arquivos n\xE3o foram convertidos.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 50)), kept);
}

// The file beside the one given has its extension in the same case, letter for letter: names from Windows often come
// in capitals, and on Linux G.BIN and G.bin are two files.
TEST_F(Conversor, NamesTheFileBesideInTheCaseOfTheOneGiven) {
    struct Pair {
        std::string bin, png;
    };
    std::filesystem::create_directories(dir_ / "arquivos");
    std::set<std::string> names;
    for (const Pair& pair :
         {Pair{"A.BIN", "A.PNG"}, Pair{"b.Bin", "b.Png"}, Pair{"c.bIn", "c.pNg"}, Pair{"d.bin", "d.png"}}) {
        SCOPED_TRACE(pair.bin);
        const Bytes bytes = graphicBytes(16 * 4, 69);
        writeFile(dir_ / "arquivos" / pair.bin, bytes);
        RunResult result = conversor({"-png", "2", "arquivos/" + pair.bin});
        EXPECT_EQ(result.out, textOut(conversorBanner + "arquivos/" + pair.png +
                                      " gravado: 4 tiles de 2 bpp, 128x8 pixels.\n1 arquivo convertido.\n"));
        writeFile(dir_ / "arquivos" / pair.bin, Bytes(bytes.size(), 0));
        result = conversor({"-bin", "2", "arquivos/" + pair.png});
        EXPECT_EQ(result.out, textOut(conversorBanner + "arquivos/" + pair.bin + " gravado de arquivos/" + pair.png +
                                      " (64 bytes).\n" + changedLine(Bytes(bytes.size(), 0), bytes, 2) +
                                      "1 arquivo convertido.\n"));
        EXPECT_EQ(readFile(dir_ / "arquivos" / pair.bin), bytes);
        names.insert({pair.bin, pair.png});
        EXPECT_EQ(namesIn(dir_ / "arquivos"), names);
    }
}

// A file that is there but cannot be opened (its permission bits, a lock) is named as such, not as missing.
struct Unopenable {
    const char* what;
    std::vector<std::string> args;
    std::string file; // the file that cannot be opened, in arquivos
    std::string out;  // after the banner
};

class ConversorUnopenable : public Conversor, public ::testing::WithParamInterface<Unopenable> {};

const std::string cannotOpen70 = "N\xE3o foi poss\xEDvel abrir arquivos/grafico_070.bin: o arquivo existe, mas falta "
                                 "permiss\xE3o para l\xEA-lo ou outro programa o bloqueia.\n";

TEST_P(ConversorUnopenable, IsNamedAsOneThatIsThere) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const Unopenable& c = GetParam();
    const Bytes bytes = putGraphic(70, graphicBytes(16 * 4, 70));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const Bytes png = readFile(pngFile(dir_.path(), 70));
    const RunResult result = runConversor(c.args, dir_.path(), withFault("unreadable:" + c.file));
    EXPECT_EQ(result.out, conversorBanner + c.out);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 70)), bytes);
    EXPECT_EQ(readFile(pngFile(dir_.path(), 70)), png);
}

INSTANTIATE_TEST_SUITE_P(
    Conversor, ConversorUnopenable,
    ::testing::Values(
        Unopenable{"graphic file to draw",
                   {"-png", "2", "arquivos/grafico_070.bin"},
                   "grafico_070.bin",
                   cannotOpen70 + "1 de 1 arquivo n\xE3o foi convertido.\n"},
        Unopenable{"graphic file found",
                   {"-png", "2"},
                   "grafico_070.bin",
                   cannotOpen70 + "1 de 1 arquivo n\xE3o foi convertido.\n"},
        Unopenable{"graphic file a picture replaces",
                   {"-bin", "2", "arquivos/grafico_070.png"},
                   "grafico_070.bin",
                   cannotOpen70 + "1 de 1 arquivo n\xE3o foi convertido.\n"},
        Unopenable{"picture",
                   {"-bin", "2", "arquivos/grafico_070.png"},
                   "grafico_070.png",
                   "N\xE3o foi poss\xEDvel abrir arquivos/grafico_070.png: o arquivo existe, mas falta permiss\xE3o "
                   "para l\xEA-lo ou outro programa o bloqueia.\n1 de 1 arquivo n\xE3o foi convertido.\n"},
        Unopenable{"graphic file on the preview page", {"-previa"}, "grafico_070.bin", cannotOpen70}),
    [](const ::testing::TestParamInfo<Unopenable>& param) { return caseName(param.param.what); });

TEST_F(Conversor, RefusesAPngForAFileWithNoWholeTile) {
    putGraphic(52, graphicBytes(16 * 4, 52));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    writeFile(dir_ / "arquivos" / "short.bin", Bytes(15, 1));
    // Without the text chunk, so that only the length speaks.
    ASSERT_TRUE(
        pictures("edit " + quoted(pngFile(dir_.path(), 52)) + " " + quoted(dir_ / "arquivos" / "short.png") + " rgb"));
    const RunResult result = conversor({"-bin", "2", "arquivos/short.png"});
    EXPECT_EQ(result.out, textOut(conversorBanner +
                                  "arquivos/short.bin tem menos que um tile de 2 bpp: n\xE3o h\xE1 pixels a converter; "
                                  "arquivos/short.bin n\xE3o foi alterado.\n1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(dir_ / "arquivos" / "short.bin"), Bytes(15, 1));
}

TEST_F(Conversor, SaysSoWhenNoGraphicFileIsThere) {
    for (const char* form : {"-png", "-bin"}) {
        const RunResult result = conversor({form, "8"});
        const std::string extension = std::string(form) == "-png" ? ".bin" : ".png";
        EXPECT_EQ(result.out, textOut(conversorBanner +
                                      "Nenhum arquivo de gr\xE1"
                                      "fico (grafico_NNN" +
                                      extension + ") encontrado em arquivos.\n"));
        EXPECT_EQ(result.exitCode, 1);
    }
}

TEST_F(Conversor, APngThatCannotBeWrittenIsNamed) {
    putGraphic(60, graphicBytes(16 * 4, 60));
    std::filesystem::create_directory(pngFile(dir_.path(), 60)); // a folder where the PNG goes
    const RunResult result = conversor({"-png", "2"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "Erro de escrita de " + foundName(60, ".png") +
                                  "\n1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(std::filesystem::is_directory(pngFile(dir_.path(), 60)));
}

TEST_F(Conversor, APngIsWrittenWholeOrNotAtAll) {
    if (windowsPrograms()) {
        GTEST_SKIP() << "the fault library and the shell's file size limit are for the native programs";
    }
    // Noise: a picture that zlib cannot make much smaller than 1 KiB.
    putGraphic(62, graphicBytes(16 * 64, 62));
    const std::filesystem::path png = pngFile(dir_.path(), 62);
    const std::string failed =
        conversorBanner + "Erro de escrita de " + foundName(62, ".png") + "\n1 de 1 arquivo n\xE3o foi convertido.\n";
    // A new picture that cannot be written to its end is not left half written.
    RunResult result = runConversor({"-png", "2"}, dir_.path(), "ulimit -f 1;");
    EXPECT_EQ(result.out, failed);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(png));
    // One that is there is replaced whole, or stays as it was.
    ASSERT_EQ(conversor({"-png", "4"}).exitCode, 0);
    const Bytes before = readFile(png);
    result = runConversor({"-png", "2"}, dir_.path(), withFault("rename"));
    EXPECT_EQ(result.out, failed);
    EXPECT_EQ(readFile(png), before);
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    EXPECT_TRUE(pictures("check " + quoted(png) + " " + quoted(graphicFile(dir_.path(), 62)) + " 2"));
}

// A PNG that is there but cannot be read (its permission bits, a lock) is replaced as any other: never cut short in
// place, never removed.
TEST_F(Conversor, APngThatCannotBeReadIsReplacedWholeOrLeftAsItWas) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    putGraphic(63, graphicBytes(16 * 64, 63));
    ASSERT_EQ(conversor({"-png", "4"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 63);
    const Bytes before = readFile(png);
    const RunResult result =
        runConversor({"-png", "2"}, dir_.path(), "ulimit -f 1; " + withFault("unreadable:grafico_063.png"));
    EXPECT_EQ(result.out, conversorBanner + "Erro de escrita de " + foundName(63, ".png") +
                              "\n1 de 1 arquivo n\xE3o foi convertido.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(png), before);
    EXPECT_EQ(namesIn(dir_ / "arquivos"), (std::set<std::string>{"grafico_063.bin", "grafico_063.png"}));
}

// A new PNG gets the permission bits that the user's umask gives a new file; one that is replaced keeps its own.
TEST_F(Conversor, APngHasThePermissionBitsOfANewFileOrKeepsItsOwn) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    putGraphic(65, graphicBytes(16 * 4, 65));
    const std::filesystem::path png = pngFile(dir_.path(), 65);
    ASSERT_EQ(runConversor({"-png", "2"}, dir_.path(), "umask 027;").exitCode, 0);
    EXPECT_EQ(std::filesystem::status(png).permissions(), std::filesystem::perms(0640));
    std::filesystem::permissions(png, std::filesystem::perms(0604));
    ASSERT_EQ(runConversor({"-png", "4"}, dir_.path(), "umask 027;").exitCode, 0);
    EXPECT_EQ(std::filesystem::status(png).permissions(), std::filesystem::perms(0604));
}

// A run interrupted while it writes a new PNG leaves no part of it, under its own name or another.
TEST_F(Conversor, ANewPngInterruptedOnTheWayLeavesNothing) {
    putGraphic(64, graphicBytes(16 * 64, 64));
    EXPECT_EQ(runConversor({"-png", "2"}, dir_.path(), interruptedInFlush("INT", dir_ / "held")).exitCode, 1);
    EXPECT_FALSE(readText(dir_ / "held").empty()); // the run was held in the flush, and so interrupted there
    EXPECT_EQ(namesIn(dir_ / "arquivos"), (std::set<std::string>{"grafico_064.bin"}));
}

// -png with no files named draws every picture again; one that holds edits not yet taken back with -bin is kept and
// named, and the run ends with exit code 1. A picture that only another BPP drew, and one named on the command line,
// are drawn again.
TEST_F(Conversor, APictureWithEditsNotTakenBackIsKept) {
    putGraphic(20, graphicBytes(16 * 8, 20));
    const Bytes kept = putGraphic(21, graphicBytes(16 * 8, 21));
    putGraphic(22, graphicBytes(16 * 8, 22));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    ASSERT_EQ(conversor({"-png", "4", "arquivos/grafico_022.bin"}).exitCode, 0);
    const std::filesystem::path edited = pngFile(dir_.path(), 21);
    ASSERT_TRUE(pictures("edit " + quoted(edited) + " " + quoted(edited) + " pixel 3 2 255 255 255"));
    const Bytes drawing = readFile(edited);

    RunResult result = conversor({"-png", "2"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + foundName(20, ".png") + " gravado: 8 tiles de 2 bpp, 128x8 pixels.\n" +
                      foundName(21, ".png") + " tem pixels que " + foundName(21, ".bin") +
                      " n\xE3o d\xE1 (edi\xE7\xF5"
                      "es que ainda n\xE3o voltaram com -bin?): ficou como estava. Volte com conversor "
                      "-bin primeiro, ou apague " +
                      foundName(21, ".png") + " para desenh\xE1-lo de novo.\n" + foundName(22, ".png") +
                      " gravado: 8 tiles de 2 bpp, 128x8 pixels.\n"
                      "1 de 3 arquivos n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(edited), drawing);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 21)), kept);

    // Taken back, the picture is drawn again like the others.
    ASSERT_EQ(conversor({"-bin", "2", "arquivos/grafico_021.png"}).exitCode, 0);
    EXPECT_EQ(conversor({"-png", "2"}).exitCode, 0);
    // Named on the command line, a picture is drawn whatever it holds.
    ASSERT_TRUE(pictures("edit " + quoted(edited) + " " + quoted(edited) + " pixel 0 0 255 255 255"));
    EXPECT_EQ(conversor({"-png", "2", "arquivos/grafico_021.bin"}).exitCode, 0);
    EXPECT_NE(readFile(edited), drawing);
}

// A PNG's name that is a link (to the graphic file it is drawn from, or to a file of the user's) gets the new PNG in
// place of the link; the file it led to is left as it was.
TEST_F(Conversor, APngOverALinkReplacesTheLinkAndNotTheFileItLeadsTo) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const Bytes bytes = putGraphic(3, graphicBytes(16 * 4, 3));
    const Bytes mine = putGraphic(4, graphicBytes(16 * 4, 4));
    writeFile(dir_ / "meu.txt", {'o', 'i'});
    std::filesystem::create_symlink("grafico_003.bin", pngFile(dir_.path(), 3));
    std::filesystem::create_symlink("../meu.txt", pngFile(dir_.path(), 4));
    const RunResult result = conversor({"-png", "2"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 3)), bytes);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 4)), mine);
    EXPECT_EQ(readFile(dir_ / "meu.txt"), (Bytes{'o', 'i'}));
    for (const int graphic : {3, 4}) {
        EXPECT_FALSE(std::filesystem::is_symlink(pngFile(dir_.path(), graphic)));
        EXPECT_EQ(readFile(pngFile(dir_.path(), graphic)).size() > 8, true);
    }
    // And the pictures come back as the files they were drawn from.
    EXPECT_EQ(conversor({"-bin", "2"}).exitCode, 0);
    EXPECT_EQ(readFile(graphicFile(dir_.path(), 3)), bytes);
}

// A graphic file that is a link to its own picture is never written over the picture it comes from.
TEST_F(Conversor, AGraphicFileThatLeadsToItsOwnPngIsRefused) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    putGraphic(5, graphicBytes(16 * 4, 5));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const Bytes png = readFile(pngFile(dir_.path(), 5));
    std::filesystem::remove(graphicFile(dir_.path(), 5));
    std::filesystem::create_symlink("grafico_005.png", graphicFile(dir_.path(), 5));
    const RunResult result = conversor({"-bin", "2"});
    EXPECT_EQ(result.out, conversorBanner +
                              "arquivos/grafico_005.bin e arquivos/grafico_005.png s\xE3o o mesmo arquivo "
                              "(um link leva de um ao outro): arquivos/grafico_005.png n\xE3o foi "
                              "alterado.\n1 de 1 arquivo n\xE3o foi convertido.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(pngFile(dir_.path(), 5)), png);
}

// Ctrl-C, kill or the terminal closing at any moment of -png: the run ends with exit code 1 (or 0, done before),
// every picture there is whole, and no new file is left half made.
TEST_F(Conversor, AnInterruptionAtAnyMomentLeavesEveryPngWhole) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    for (int graphic = 0; graphic < 184; ++graphic) {
        putGraphic(graphic, graphicBytes(16 * 128, static_cast<std::uint32_t>(graphic)));
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(conversor({"-png", "4"}).exitCode, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::vector<Bytes> whole;
    for (int graphic = 0; graphic < 184; ++graphic) {
        whole.push_back(readFile(pngFile(dir_.path(), graphic)));
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<long> moment(0, took.count());
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int round = 0; round < 30; ++round) {
        for (int graphic = 0; graphic < 184; ++graphic) {
            std::filesystem::remove(pngFile(dir_.path(), graphic));
        }
        const RunResult result =
            runAndSignal(conversorProgram(), {"-png", "4"}, dir_.path(), signals[round % 3], moment(random));
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "round " << round << ": " << result.exitCode;
        for (const std::string& name : namesIn(dir_ / "arquivos")) {
            ASSERT_TRUE(name.ends_with(".bin") || name.ends_with(".png")) << "round " << round << ": " << name;
        }
        for (int graphic = 0; graphic < 184; ++graphic) {
            if (std::filesystem::exists(pngFile(dir_.path(), graphic))) {
                ASSERT_EQ(readFile(pngFile(dir_.path(), graphic)), whole[static_cast<std::size_t>(graphic)]);
            }
        }
    }
}

// An interruption between two pictures (the run held by the fault library as it opens a graphic file): the run ends
// with exit code 1, the pictures before are whole, and nothing else is left.
class ConversorInterrupted : public Conversor, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConversorInterrupted, BetweenTwoPicturesEndsTheRunWithExitCode1) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    for (int graphic = 0; graphic < 8; ++graphic) {
        putGraphic(graphic, graphicBytes(16 * 8, static_cast<std::uint32_t>(graphic)));
    }
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    std::vector<Bytes> whole;
    for (int graphic = 0; graphic < 8; ++graphic) {
        whole.push_back(readFile(pngFile(dir_.path(), graphic)));
        std::filesystem::remove(pngFile(dir_.path(), graphic));
    }
    const std::filesystem::path held = dir_.path().parent_path() / (dir_.path().filename().string() + ".held");
    const RunResult result =
        runConversor({"-png", "2"}, dir_.path(), interruptedAtOpen(GetParam(), held, "grafico_005.bin"));
    EXPECT_EQ(result.exitCode, 1);
    std::set<std::string> names;
    for (int graphic = 0; graphic < 8; ++graphic) {
        names.insert(workfolder::graphicFileName(graphic));
        if (graphic < 5) {
            names.insert(pngFile(dir_.path(), graphic).filename().string());
            EXPECT_EQ(readFile(pngFile(dir_.path(), graphic)), whole[static_cast<std::size_t>(graphic)]);
        }
    }
    EXPECT_EQ(namesIn(dir_ / "arquivos"), names);
}

INSTANTIATE_TEST_SUITE_P(Conversor, ConversorInterrupted, ::testing::Values("INT", "TERM", "HUP"),
                         [](const auto& test) { return std::string(test.param); });

// A name that the system cannot follow to a file is said as what it is, not as a missing permission.
TEST_F(Conversor, ALinkLoopAndANameTooLongAreSaidAsSuch) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    std::filesystem::create_directories(dir_ / "arquivos");
    std::filesystem::create_symlink("laco.bin", dir_ / "arquivos" / "laco.bin");
    const std::string longName = "arquivos/" + std::string(300, 'g') + ".bin";
    const RunResult result = conversor({"-png", "2", "arquivos/laco.bin", longName});
    EXPECT_EQ(result.out, conversorBanner +
                              "arquivos/laco.bin \xE9 um link simb\xF3lico que leva de volta a si mesmo (um ciclo de "
                              "links, ou links demais em sequ\xEAncia): o arquivo n\xE3o foi lido.\nO nome " +
                              longName +
                              " \xE9 mais longo do que o sistema aceita: o arquivo n\xE3o foi lido.\n2 de 2 arquivos "
                              "n\xE3o foram convertidos.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir_ / "arquivos"), (std::set<std::string>{"laco.bin"}));
}

// Output into a pipe that was closed (conversor -png 4 | head -1): every picture is written, and the run ends with
// exit code 1, its report lost, not by the signal of the pipe.
TEST_F(Conversor, AClosedPipeIsALostReport) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    for (int graphic = 0; graphic < 184; ++graphic) {
        putGraphic(graphic, graphicBytes(16 * 8, static_cast<std::uint32_t>(graphic)));
    }
    EXPECT_EQ(runIntoClosedPipe(conversorProgram(), {"-png", "4"}, dir_.path()).exitCode, 1);
    for (int graphic = 0; graphic < 184; ++graphic) {
        EXPECT_TRUE(std::filesystem::exists(pngFile(dir_.path(), graphic))) << graphic;
    }
}

TEST_F(Conversor, AGraphicFileThatCannotBeReplacedStaysAsItWas) {
    if (windowsPrograms()) {
        GTEST_SKIP() << "the fault library is for the native programs";
    }
    const Bytes bytes = putGraphic(61, graphicBytes(16 * 4, 61));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    const std::filesystem::path png = pngFile(dir_.path(), 61);
    ASSERT_TRUE(pictures("edit " + quoted(png) + " " + quoted(png) + " index 0 0 3"));
    for (const char* fault : {"rename", "fsync", "no-temporary"}) {
        SCOPED_TRACE(fault);
        const RunResult result = runConversor({"-bin", "2"}, dir_.path(), withFault(fault));
        EXPECT_EQ(result.out, conversorBanner + "Erro de escrita de " + foundName(61, ".bin") +
                                  "; o arquivo ficou como estava.\n1 de 1 arquivo n\xE3o foi convertido.\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(readFile(graphicFile(dir_.path(), 61)), bytes);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "arquivos"), {}), 2); // no temporary left
    }
}

// The most that conversor reads of a file, and what it says of one that is larger.
constexpr std::uintmax_t largestFile = std::uintmax_t{16} << 20;
// The largest picture read: room for any that -png writes of a file of largestFile bytes.
constexpr std::uintmax_t largestPicture = std::uintmax_t{33} << 20;

std::string tooLarge(const std::string& name, std::uintmax_t size) {
    const bool picture = name.ends_with(".png");
    return name + " tem " + std::to_string(size) + " bytes, mais que o limite de " + (picture ? "33" : "16") +
           " MiB (" + std::to_string(picture ? largestPicture : largestFile) +
           " bytes) do conversor: o arquivo n\xE3o foi lido.\n";
}

// Shell words that limit the run's memory, and whether a run can have them: a sanitizer's runtime cannot start
// under such a limit, and wine has none of its own.
bool memoryCanBeLimited() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return !windowsPrograms();
#endif
}

struct TooLarge {
    const char* what;
    std::vector<std::string> args;
    std::string large;        // the file made larger than conversor reads, in arquivos
    std::uintmax_t size;      // and its size
    bool limitMemory = false; // the run has far less memory than the file's size
};

class ConversorTooLarge : public Conversor, public ::testing::WithParamInterface<TooLarge> {};

// A file larger than any graphic file can sensibly be is refused unread, with its name and size; nothing is written.
TEST_P(ConversorTooLarge, IsRefusedUnread) {
    const TooLarge& c = GetParam();
    if (c.limitMemory && !memoryCanBeLimited()) {
        GTEST_SKIP() << "the run's memory cannot be limited here";
    }
    putGraphic(67, graphicBytes(16 * 4, 67));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    for (const char* extension : {".bin", ".png"}) {
        std::filesystem::copy_file(pngFile(dir_.path(), 67).replace_extension(extension),
                                   dir_ / "arquivos" / (std::string("big") + extension));
    }
    std::filesystem::resize_file(dir_ / "arquivos" / c.large, c.size);
    const std::set<std::string> names = namesIn(dir_ / "arquivos");
    const Bytes png = readFile(dir_ / "arquivos" / "big.png");

    const RunResult result = runConversor(c.args, dir_.path(), c.limitMemory ? "ulimit -v 400000;" : "");
    EXPECT_EQ(result.out, textOut(conversorBanner + tooLarge("arquivos/" + c.large, c.size) +
                                  "1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir_ / "arquivos"), names);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "arquivos" / c.large), c.size);
    if (c.large != "big.png") {
        EXPECT_EQ(readFile(dir_ / "arquivos" / "big.png"), png);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conversor, ConversorTooLarge,
    ::testing::Values(
        TooLarge{"graphic file to draw", {"-png", "2", "arquivos/big.bin"}, "big.bin", largestFile + 1},
        TooLarge{"picture", {"-bin", "2", "arquivos/big.png"}, "big.png", largestPicture + 1},
        TooLarge{"graphic file a picture replaces", {"-bin", "2", "arquivos/big.png"}, "big.bin", largestFile + 1},
        TooLarge{"300 MiB with 400 MB of memory",
                 {"-png", "2", "arquivos/big.bin"},
                 "big.bin",
                 std::uintmax_t{300} << 20,
                 true}),
    [](const ::testing::TestParamInfo<TooLarge>& param) { return caseName(param.param.what); });

// A file of the largest size read goes both ways.
TEST_F(Conversor, AFileOfTheLargestSizeReadIsConverted) {
    std::filesystem::create_directories(dir_ / "arquivos");
    writeFile(dir_ / "arquivos" / "big.bin", Bytes(largestFile, 0x3C));
    RunResult result = conversor({"-png", "2", "arquivos/big.bin"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + "arquivos/big.png gravado: 1048576 tiles de 2 bpp, 128x524288 pixels.\n"
                                        "1 arquivo convertido.\n"));
    writeFile(dir_ / "arquivos" / "big.bin", Bytes(largestFile, 0));
    result = conversor({"-bin", "2", "arquivos/big.png"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "arquivos/big.bin gravado de arquivos/big.png (16777216 bytes).\n"
                                                    // 0x3C in both planes: pixels 2 to 5 of each row, from 0 to 3
                                                    "  33554432 pixels mudaram, em 1048576 tiles.\n"
                                                    "1 arquivo convertido.\n"));
    EXPECT_EQ(readFile(dir_ / "arquivos" / "big.bin"), Bytes(largestFile, 0x3C));
}

// A file under the limit whose picture is larger than the limit of a graphic file (its bytes do not compress, and
// each row of pixels has its filter byte) comes back from its picture all the same.
TEST_F(Conversor, APictureOfAFileUnderTheLimitComesBack) {
    std::filesystem::create_directories(dir_ / "arquivos");
    Bytes bytes(16500000);
    std::uint64_t state = 29;
    for (std::uint8_t& byte : bytes) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        byte = static_cast<std::uint8_t>(state >> 56);
    }
    writeFile(dir_ / "arquivos" / "noise.bin", bytes);
    ASSERT_EQ(conversor({"-png", "2", "arquivos/noise.bin"}).exitCode, 0);
    EXPECT_GT(std::filesystem::file_size(dir_ / "arquivos" / "noise.png"), largestFile);
    const RunResult result = conversor({"-bin", "2", "arquivos/noise.png"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "arquivos/noise.bin gravado de arquivos/noise.png (16500000 "
                                                    "bytes).\n  Nenhum pixel mudou.\n1 arquivo convertido.\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(dir_ / "arquivos" / "noise.bin"), bytes);
}

// A file that the run's memory does not suffice for is named, left as it was, and the run goes on with the next.
TEST_F(Conversor, AFileThatMemoryDoesNotSufficeForIsNamedAndTheRunGoesOn) {
    if (!memoryCanBeLimited()) {
        GTEST_SKIP() << "the run's memory cannot be limited here";
    }
    putGraphic(68, graphicBytes(16 * 4, 68));
    ASSERT_EQ(conversor({"-png", "2"}).exitCode, 0);
    // The graphic file of the largest size read, and a picture of its size (524288 pixels high): 30 MB hold the
    // program, the small file's run and the large file, not the large file's new bytes as well.
    writeFile(dir_ / "arquivos" / "big.bin", {});
    std::filesystem::resize_file(dir_ / "arquivos" / "big.bin", largestFile);
    ASSERT_TRUE(pictures("claims " + quoted(dir_ / "arquivos" / "big.png") + " 128 524288 524288"));

    const RunResult result =
        runConversor({"-bin", "2", "arquivos/big.png", "arquivos/grafico_068.png"}, dir_.path(), "ulimit -v 30000;");
    EXPECT_EQ(result.out, conversorBanner +
                              "Mem\xF3ria insuficiente para converter arquivos/big.png; nada foi "
                              "gravado.\narquivos/grafico_068.bin gravado de arquivos/grafico_068.png "
                              "(64 bytes).\n  Nenhum pixel mudou.\n1 de 2 arquivos n\xE3o foi convertido.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(dir_ / "arquivos" / "big.bin"), Bytes(largestFile, 0));
    EXPECT_EQ(namesIn(dir_ / "arquivos"),
              (std::set<std::string>{"big.bin", "big.png", "grafico_068.bin", "grafico_068.png"}));
}

// -bin reads a picture a row at a time as it inflates: the picture of the largest file read comes back, in the widest
// forms that editors save (16 bits a channel with alpha, 8-bit grey, Adam7), in less memory than 5 times the file.
TEST_F(Conversor, TheLargestFilesPictureComesBackInFiveTimesItsSizeOfMemory) {
    if (!memoryCanBeLimited()) {
        GTEST_SKIP() << "the run's memory cannot be limited here";
    }
    // One 2 bpp tile of all four greys, over and over: the picture's rows repeat, and deflate to little.
    const Bytes tile = {0x55, 0x33, 0xAA, 0x33, 0x0F, 0xF0, 0xF0, 0x0F, 0x00, 0xFF, 0xFF, 0x00, 0x81, 0x42, 0x24, 0x18};
    Bytes big;
    big.reserve(largestFile);
    while (big.size() < largestFile) {
        big.insert(big.end(), tile.begin(), tile.end());
    }
    const auto greyAt = [&tile](std::uint32_t x, std::uint32_t y) {
        const unsigned bit = 7 - x % 8;
        const std::size_t row = 2 * (y % 8);
        return static_cast<std::uint8_t>(85 * ((tile[row] >> bit & 1) | (tile[row + 1] >> bit & 1) << 1));
    };
    std::filesystem::create_directories(dir_ / "arquivos");
    writeFile(dir_ / "arquivos" / "big.bin", big);
    struct Form {
        const char* what;
        std::uint8_t colourType;
        std::uint8_t depth;
        bool interlaced;
    };
    for (const Form& form : {Form{"RGBA, 16 bits", 6, 16, false}, Form{"grey, 8 bits", 0, 8, false},
                             Form{"grey and alpha, 16 bits, Adam7", 4, 16, true}}) {
        SCOPED_TRACE(form.what);
        writeFile(dir_ / "arquivos" / "big.png",
                  png_files::greyPicture(128, 524288, form.colourType, form.depth, form.interlaced, greyAt));
        const RunResult result = runConversor({"-bin", "2", "arquivos/big.png"}, dir_.path(),
                                              "ulimit -v " + std::to_string(5 * largestFile / 1024) + ";");
        EXPECT_EQ(result.out, conversorBanner + "arquivos/big.bin gravado de arquivos/big.png (16777216 bytes).\n"
                                                "  Nenhum pixel mudou.\n1 arquivo convertido.\n");
        EXPECT_EQ(result.exitCode, 0);
    }
    EXPECT_TRUE(readFile(dir_ / "arquivos" / "big.bin") == big);
}

// A map whose picture the run's memory does not suffice for (8 MiB of entries: a canvas of 512 MiB) is named, and
// nothing is written.
TEST_F(Conversor, AMapThatMemoryDoesNotSufficeForIsNamedAndNothingIsWritten) {
    if (!memoryCanBeLimited()) {
        GTEST_SKIP() << "the run's memory cannot be limited here";
    }
    writeFile(dir_ / "mapa.bin", Bytes(8 << 20, 0));
    writeFile(dir_ / "tiles.bin", graphicBytes(32 * 4, 7));
    const RunResult result = runConversor({"-mapa", "4", "mapa.bin", "tiles.bin"}, dir_.path(), "ulimit -v 300000;");
    EXPECT_EQ(result.out,
              conversorBanner + "Mem\xF3ria insuficiente para desenhar o mapa mapa.bin; nada foi gravado.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"mapa.bin", "tiles.bin"}));
}

// The Windows build writes the bytes that this machine's build writes, both ways and on the preview page.
TEST_F(Conversor, WritesTheSameFilesAsTheNativeBuild) {
    if (!windowsPrograms()) {
        GTEST_SKIP() << "the programs under test are the native build";
    }
    TempDir native;
    std::filesystem::create_directories(native / "arquivos");
    for (int graphic = 0; graphic < 6; ++graphic) {
        const Bytes bytes = putGraphic(
            graphic, graphicBytes(static_cast<std::size_t>(100 + graphic * 997), static_cast<std::uint32_t>(graphic)));
        writeFile(graphicFile(native.path(), graphic), bytes);
    }
    for (const int bits : {2, 4, 8}) {
        ASSERT_EQ(conversor({"-png", std::to_string(bits)}).exitCode, 0);
        ASSERT_EQ(runNativeConversor({"-png", std::to_string(bits)}, native.path()).exitCode, 0);
        for (int graphic = 0; graphic < 6; ++graphic) {
            EXPECT_EQ(readFile(pngFile(dir_.path(), graphic)), readFile(pngFile(native.path(), graphic)));
            ASSERT_TRUE(pictures("edit " + quoted(pngFile(dir_.path(), graphic)) + " " +
                                 quoted(pngFile(dir_.path(), graphic)) + " index 1 1 1"));
            std::filesystem::copy_file(pngFile(dir_.path(), graphic), pngFile(native.path(), graphic),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        ASSERT_EQ(conversor({"-bin", std::to_string(bits)}).exitCode, 0);
        ASSERT_EQ(runNativeConversor({"-bin", std::to_string(bits)}, native.path()).exitCode, 0);
        for (int graphic = 0; graphic < 6; ++graphic) {
            EXPECT_EQ(readFile(graphicFile(dir_.path(), graphic)), readFile(graphicFile(native.path(), graphic)));
        }
    }
    // The preview page, with a log.txt as each system writes it.
    writeFile(dir_ / "log.txt", {'g', 'r', 'a', 'f', 'i', 'c', 'o', '_', '0', '0', '1', '.', 'b',  'i', 'n',
                                 ' ', 'c', 'e', '2', '7', '0', '0', ' ', '0', '1', 'a', '3', '\r', '\n'});
    writeFile(native / "log.txt", {'g', 'r', 'a', 'f', 'i', 'c', 'o', '_', '0', '0', '1', '.', 'b', 'i',
                                   'n', ' ', 'c', 'e', '2', '7', '0', '0', ' ', '0', '1', 'a', '3', '\n'});
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    ASSERT_EQ(runNativeConversor({"-previa"}, native.path()).exitCode, 0);
    EXPECT_EQ(readFile(dir_ / "previa.html"), readFile(native / "previa.html"));
    std::size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(native / "previa")) {
        EXPECT_EQ(readFile(dir_ / "previa" / entry.path().filename()), readFile(entry.path())) << entry.path();
        ++pictures;
    }
    EXPECT_EQ(pictures, 12u);
}

#ifdef MAKESAMPLE_PROGRAM
// The sample image through descompressor, conversor both ways and compressor comes back byte for byte.
TEST_F(Conversor, TheSampleImageComesBackUnchangedAtEveryDepth) {
    ASSERT_EQ(std::system((std::string(MAKESAMPLE_PROGRAM) + " " + quoted(dir_ / "sample.sfc")).c_str()), 0);
    const Bytes image = readFile(dir_ / "sample.sfc");
    ASSERT_EQ(runDescompressor({"-i", "sample.sfc"}, dir_.path()).exitCode, 0);
    std::vector<Bytes> graphics;
    for (int graphic = 0; graphic < 184; ++graphic) {
        graphics.push_back(readFile(graphicFile(dir_.path(), graphic)));
    }
    for (const int bits : {2, 4, 8}) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(conversor({"-png", std::to_string(bits)}).exitCode, 0);
        // Every whole tile's bytes changed, so that only the pixels can put them back.
        for (int graphic = 0; graphic < 184; ++graphic) {
            const Bytes& bytes = graphics[static_cast<std::size_t>(graphic)];
            Bytes other = bytes;
            for (std::size_t i = 0; i < other.size() - other.size() % (8u * static_cast<unsigned>(bits)); ++i) {
                other[i] = static_cast<std::uint8_t>(~other[i]);
            }
            writeFile(graphicFile(dir_.path(), graphic), other);
        }
        const RunResult back = conversor({"-bin", std::to_string(bits)});
        ASSERT_EQ(back.exitCode, 0) << back.out;
        const RunResult packed = runCompressor({"-o", "sample.sfc"}, dir_.path());
        ASSERT_EQ(packed.exitCode, 0) << packed.out;
        EXPECT_EQ(readFile(dir_ / "sample.sfc"), image);
        for (int graphic = 0; graphic < 184; ++graphic) {
            std::filesystem::remove(pngFile(dir_.path(), graphic));
        }
    }
}
#endif

} // namespace

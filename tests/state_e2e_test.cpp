// End-to-end runs of conversor -estado on save states that the tests build from the emulators' public layouts: the
// graphics of the folder named where they lie in video memory, in order, with what the registers use them for;
// every layer's pixels against a model of the console's backgrounds written here; and every state that cannot be
// read refused with nothing written.
#include "pictures.h"
#include "platform/charset.h"
#include "png/png.h"
#include "programs.h"
#include "states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using savestate::Video;
using testing_support::PrintTo;

// Bytes that no two places share: a xorshift stream of its own seed.
Bytes noise(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

void place(Video& video, std::uint32_t address, const Bytes& bytes, std::size_t from = 0,
           std::size_t length = SIZE_MAX) {
    length = std::min(length, bytes.size() - from);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), length,
                video.memory.begin() + static_cast<std::ptrdiff_t>(address));
}

// A picture whose video memory is noise everywhere (so every map entry draws something and no graphic lies where it
// was not put), of random colours.
Video noisyVideo(int mode, std::uint32_t seed) {
    Video video;
    video.mode = mode;
    video.memory = noise(savestate::videoMemoryBytes, seed);
    const Bytes colours = noise(2 * savestate::colourCount, seed + 1);
    for (std::size_t i = 0; i < savestate::colourCount; ++i) {
        video.colours[i] = static_cast<std::uint16_t>((colours[2 * i] | colours[2 * i + 1] << 8) & 0x7FFF);
    }
    return video;
}

// --- The model of a layer -----------------------------------------------------------------------------------
// From the console's format: a map of 32x32-entry screens one after the other (left to right, then down), each
// entry a little-endian word of tile number (bits 0-9), palette row (10-12), priority (13), horizontal and vertical
// flip (14, 15); a 16x16 tile is tiles n, n+1, n+16, n+17; a tile's row y of plane pair p is the two bytes at
// 16 * p + 2 * y, low plane first, leftmost pixel in bit 7. Mode 0 gives background b the colours from 32 * b.

struct ModelLayer {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::array<bool, 256> transparent{};
};

ModelLayer modelOf(const Video& video, int background, int bits) {
    const savestate::Background& bg = video.backgrounds[static_cast<std::size_t>(background)];
    const std::uint32_t across = bg.wideMap ? 64 : 32, down = bg.tallMap ? 64 : 32;
    const std::uint32_t side = bg.bigTiles ? 16 : 8;
    const std::uint32_t first = video.mode == 0 ? 32u * static_cast<std::uint32_t>(background) : 0;
    ModelLayer layer;
    layer.width = across * side;
    layer.height = down * side;
    layer.indices.resize(std::size_t{layer.width} * layer.height);
    for (std::uint32_t row = 0; row < 8; ++row) {
        layer.transparent[first + row * (1u << bits)] = true;
    }
    const auto at = [&](std::uint32_t address) { return video.memory[address % 0x10000]; };
    for (std::uint32_t y = 0; y < down; ++y) {
        for (std::uint32_t x = 0; x < across; ++x) {
            const std::uint32_t screen = x / 32 + (y / 32) * (across / 32);
            const std::uint32_t entry = bg.mapAddress + screen * 2048 + ((y % 32) * 32 + x % 32) * 2;
            const std::uint32_t word = std::uint32_t{at(entry)} | std::uint32_t{at(entry + 1)} << 8;
            const std::uint32_t row = word >> 10 & 7;
            for (std::uint32_t py = 0; py < side; ++py) {
                for (std::uint32_t px = 0; px < side; ++px) {
                    const std::uint32_t fx = word & 0x4000 ? side - 1 - px : px;
                    const std::uint32_t fy = word & 0x8000 ? side - 1 - py : py;
                    const std::uint32_t tile = ((word & 0x3FF) + fx / 8 + 16 * (fy / 8)) % 1024;
                    const std::uint32_t start = bg.tileAddress + tile * 8 * static_cast<std::uint32_t>(bits);
                    std::uint32_t value = 0;
                    for (int plane = 0; plane < bits; ++plane) {
                        const std::uint32_t byte = at(start + 16 * static_cast<std::uint32_t>(plane / 2) +
                                                      2 * (fy % 8) + static_cast<std::uint32_t>(plane % 2));
                        value |= (byte >> (7 - fx % 8) & 1) << plane;
                    }
                    layer.indices[std::size_t{y * side + py} * layer.width + x * side + px] =
                        static_cast<std::uint8_t>(first + row * (1u << bits) + value);
                }
            }
        }
    }
    return layer;
}

// A console colour as 8-bit channels: each 5-bit channel c as c << 3 | c >> 2.
std::array<std::uint16_t, 3> channelsOf(std::uint16_t colour) {
    std::array<std::uint16_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const unsigned five = colour >> (5 * c) & 31;
        out[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>((five << 3 | five >> 2) * 257);
    }
    return out;
}

// Checks the picture at `file` against the model: size, every pixel's index, the state's colours in its palette,
// alpha 0 exactly for the entries that show what lies below, and its record.
void expectLayer(const std::filesystem::path& file, const Video& video, int background, int bits) {
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(pngcheckPasses(file));
    png::Picture picture;
    ASSERT_EQ(png::read(readFile(file), picture), png::Status::Ok);
    const ModelLayer model = modelOf(video, background, bits);
    ASSERT_EQ(picture.header.colourType, png::ColourType::Indexed);
    ASSERT_EQ(picture.header.bitDepth, 8);
    ASSERT_EQ(picture.header.width, model.width);
    ASSERT_EQ(picture.header.height, model.height);
    ASSERT_EQ(picture.palette.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        const auto rgb = channelsOf(video.colours[i]);
        const png::Colour expected{rgb[0], rgb[1], rgb[2],
                                   static_cast<std::uint16_t>(model.transparent[i] ? 0 : 0xFFFF)};
        EXPECT_EQ(picture.palette[i], expected) << "entry " << i;
    }
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < model.height; ++y) {
        for (std::uint32_t x = 0; x < model.width; ++x) {
            const std::uint8_t index = rowAt(picture, y)[x];
            if (index != model.indices[std::size_t{y} * model.width + x] && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{index} << ", not "
                              << int{model.indices[std::size_t{y} * model.width + x]};
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    ASSERT_EQ(picture.texts.size(), 1u);
    EXPECT_EQ(picture.texts[0].keyword, "conversor");
    EXPECT_EQ(picture.texts[0].text, "camada=BG" + std::to_string(background + 1) +
                                         " modo=" + std::to_string(video.mode) + " bpp=" + std::to_string(bits));
}

// --- Scenes ---------------------------------------------------------------------------------------------------

// A state of BG mode 1 and the graphic files that lie in it, at places chosen so that each line's wording shows:
//   BG1 4 bpp: 8x8 tiles from 4000 (to bfff), a 32x32 map at 1000, offset 12,34
//   BG2 4 bpp: 16x16 tiles from 8000 (to ffff), a 64x32 map at 2000, offset 0,256
//   BG3 2 bpp: 8x8 tiles from c000 (to ffff), a 32x64 map at 3000, offset 7,0
// Nothing uses 0000-0fff for tiles or maps.
struct Scene {
    Video video;
    std::map<int, Bytes> graphics;
};

Scene modeOne() {
    Scene scene{noisyVideo(1, 7), {}};
    Video& video = scene.video;
    video.bg3Priority = true;
    video.backgrounds[0] = {0x1000, 0x4000, false, false, false, 12, 34};
    video.backgrounds[1] = {0x2000, 0x8000, true, true, false, 0, 256};
    video.backgrounds[2] = {0x3000, 0xC000, false, false, true, 7, 0};
    // 96 tiles of 4 bpp from BG1's tile 5, tile 7 blank: blank tiles match whatever lies in their place.
    Bytes tiles12 = noise(96 * 32, 12);
    std::fill_n(tiles12.begin() + 7 * 32, 32, 0);
    place(video, 0x40A0, tiles12, 0, 7 * 32);
    place(video, 0x40A0 + 8 * 32, tiles12, 8 * 32);
    scene.graphics[12] = tiles12;
    // 32 tiles where BG1's tile 512 and BG2's tile 0 both lie.
    scene.graphics[20] = noise(32 * 32, 20);
    place(video, 0x8000, scene.graphics[20]);
    // 16 tiles from 7f00, the last 8 of them grafico_020's first: BG2's tile 0 is its tile 8.
    scene.graphics[60] = Bytes(video.memory.begin() + 0x7F00, video.memory.begin() + 0x8100);
    // BG1's map, whole.
    scene.graphics[40] = Bytes(video.memory.begin() + 0x1000, video.memory.begin() + 0x1800);
    // BG3's map, whose tile 0 is tile 3 of grafico_013, and the first screen of BG2's, drawn with grafico_020:
    // of the graphics at BG2's tiles it covers the most bytes at BG2's depth.
    scene.graphics[41] = Bytes(video.memory.begin() + 0x3000, video.memory.begin() + 0x4000);
    scene.graphics[42] = Bytes(video.memory.begin() + 0x2000, video.memory.begin() + 0x2800);
    // 12 tiles of 2 bpp at a place of no background.
    scene.graphics[77] = noise(12 * 16, 77);
    place(video, 0x0400, scene.graphics[77]);
    // 64 tiles of 2 bpp of which tiles 3 to 42 lie at BG3's tile 0 (BG2's tile 512): 40 of 64.
    scene.graphics[13] = noise(64 * 16, 13);
    place(video, 0xC000, scene.graphics[13], 3 * 16, 40 * 16);
    // 20 tiles of 4 bpp of which the first 10 lie at a000: 10 of 20, a smaller share, so after grafico_013.
    scene.graphics[30] = noise(20 * 32, 30);
    place(video, 0xA000, scene.graphics[30], 0, 10 * 32);
    // Not found: nowhere; only 3 tiles of 2 bpp in a row (fewer than 4); all blank; 5 bytes, no whole tile.
    scene.graphics[50] = noise(40 * 32, 50);
    scene.graphics[51] = noise(8 * 32, 51);
    place(video, 0x4E00, scene.graphics[51], 0, 3 * 16);
    scene.graphics[52] = Bytes(4 * 32, 0);
    scene.graphics[53] = noise(5, 53);
    return scene;
}

const std::string modeOneLines =
    "grafico_012: 96 de 96 tiles (4 bpp) em 40a0, tiles do BG1 (4 bpp, tile 5)\n"
    "grafico_020: 32 de 32 tiles (4 bpp) em 8000, tiles do BG1 (4 bpp, tile 512) e tiles do BG2 (4 bpp, tile 0)\n"
    "grafico_040: inteiro em 1000 (2048 bytes), mapa do BG1 (32x32, tiles de 8x8); para desenh\xE1-lo: conversor "
    "-mapa 4 -inicio 5 " +
    graphicName(40) + " " + graphicName(12) +
    "\n"
    "grafico_041: inteiro em 3000 (4096 bytes), mapa do BG3 (32x64, tiles de 8x8); o tile 0 do BG3 \xE9 o tile 3 "
    "de grafico_013: -mapa n\xE3o tem -inicio negativo\n"
    "grafico_042: inteiro em 2000 (2048 bytes), mapa do BG2 (64x32, tiles de 16x16); para desenh\xE1-lo: conversor "
    "-mapa 4 -inicio 0 " +
    graphicName(42) + " " + graphicName(20) +
    " (com um tile de 8x8 por entrada; a camada mostra os de 16x16)\n"
    "grafico_060: 16 de 16 tiles (4 bpp) em 7f00, tiles do BG1 (4 bpp, tile 504) e tiles do BG2 (4 bpp): o tile 0 "
    "do BG \xE9 o tile 8 do gr\xE1"
    "fico\n"
    "grafico_077: 12 de 12 tiles (2 bpp) em 0400, lugar que nenhum BG usa\n"
    "grafico_013: 40 de 64 tiles (2 bpp) em c000, a partir do tile 3 do gr\xE1"
    "fico, tiles do BG2 (4 bpp, tile 512) e tiles do BG3 (2 bpp, tile 0)\n"
    "grafico_030: 10 de 20 tiles (4 bpp) em a000, tiles do BG1 (4 bpp, tile 768) e tiles do BG2 (4 bpp, tile 256)\n";

std::string modeOneLayerLines(const std::string& stem) {
    return stem + "_bg1.png: BG1, 4 bpp, mapa de 32x32 em 1000, tiles de 8x8 em 4000, deslocamento 12,34\n" + stem +
           "_bg2.png: BG2, 4 bpp, mapa de 64x32 em 2000, tiles de 16x16 em 8000, deslocamento 0,256\n" + stem +
           "_bg3.png: BG3, 2 bpp, mapa de 32x64 em 3000, tiles de 8x8 em c000, deslocamento 7,0\n";
}

// Mode 0: four backgrounds of 2 bpp, each with colours of its own, one of 16x16 tiles and a 64x64 map.
Video modeZero() {
    Video video = noisyVideo(0, 3);
    video.backgrounds[0] = {0x0000, 0x8000, false, false, false, 1, 2};
    video.backgrounds[1] = {0x0800, 0xA000, true, false, false, 3, 4};
    video.backgrounds[2] = {0x1000, 0xC000, false, true, true, 5, 6};
    video.backgrounds[3] = {0x3000, 0xE000, false, false, false, 1023, 511};
    return video;
}

const std::string modeZeroLayerLines = "estado_bg1.png: BG1, 2 bpp, mapa de 32x32 em 0000, tiles de 8x8 em 8000, "
                                       "deslocamento 1,2\n"
                                       "estado_bg2.png: BG2, 2 bpp, mapa de 32x32 em 0800, tiles de 16x16 em a000, "
                                       "deslocamento 3,4\n"
                                       "estado_bg3.png: BG3, 2 bpp, mapa de 64x64 em 1000, tiles de 8x8 em c000, "
                                       "deslocamento 5,6\n"
                                       "estado_bg4.png: BG4, 2 bpp, mapa de 32x32 em 3000, tiles de 8x8 em e000, "
                                       "deslocamento 1023,511\n";

class State : public ::testing::Test {
protected:
    void putGraphics(const std::map<int, Bytes>& graphics) {
        std::filesystem::create_directories(dir_ / "arquivos");
        for (const auto& [graphic, bytes] : graphics) {
            writeFile(graphicFile(dir_.path(), graphic), bytes);
        }
    }
    RunResult conversor(const std::vector<std::string>& args) { return runConversor(args, dir_.path()); }

    TempDir dir_;
};

TEST_F(State, NamesTheGraphicsFoundInOrderAndDrawsEachLayer) {
    const Scene scene = modeOne();
    putGraphics(scene.graphics);
    const Bytes state = snes9xState(scene.video);
    writeFile(dir_ / "estado.000", state);
    const RunResult result = conversor({"-estado", "estado.000"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "estado.000: estado do snes9x (vers\xE3o 11), modo 1.\n" +
                                  modeOneLines + modeOneLayerLines("estado")));
    EXPECT_EQ(result.exitCode, 0);
    for (int background = 0; background < 3; ++background) {
        expectLayer(dir_ / ("estado_bg" + std::to_string(background + 1) + ".png"), scene.video, background,
                    background == 2 ? 2 : 4);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "estado_bg4.png"));
    EXPECT_EQ(readFile(dir_ / "estado.000"), state);
}

// The same picture in each form a state comes in: the lines and the layers do not depend on it.
struct Form {
    const char* what;
    const char* name;
    bool zsnes;
    Snes9xFixture how;
    const char* read;
};

class StateForms : public State, public ::testing::WithParamInterface<Form> {};

TEST_P(StateForms, GiveTheSameLinesAndLayers) {
    const Form& form = GetParam();
    const Scene scene = modeOne();
    putGraphics(scene.graphics);
    writeFile(dir_ / form.name, form.zsnes ? zsnesState(scene.video) : snes9xState(scene.video, form.how));
    const RunResult result = conversor({"-estado", form.name});
    const std::string name = form.name;
    const std::string stem = name.substr(0, name.rfind('.'));
    EXPECT_EQ(result.out, textOut(conversorBanner + name + ": " + form.read + ", modo 1.\n" + modeOneLines +
                                  modeOneLayerLines(stem)));
    EXPECT_EQ(result.exitCode, 0);
    for (int background = 0; background < 3; ++background) {
        expectLayer(dir_ / (stem + "_bg" + std::to_string(background + 1) + ".png"), scene.video, background,
                    background == 2 ? 2 : 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    State, StateForms,
    ::testing::Values(Form{"snes9x gzip", "jogo.000", false, {11, true}, "estado do snes9x (vers\xE3o 11, comprimido)"},
                      Form{"snes9x version 10", "jogo.001", false, {10}, "estado do snes9x (vers\xE3o 10)"},
                      Form{"zsnes", "jogo.zst", true, {}, "estado do ZSNES"},
                      Form{"no extension", "jogo", false, {}, "estado do snes9x (vers\xE3o 11)"}),
    [](const ::testing::TestParamInfo<Form>& param) { return caseName(param.param.what); });

TEST_F(State, WithoutTheGraphicsFolderStillDrawsEveryLayerOfModeZero) {
    const Video video = modeZero();
    writeFile(dir_ / "estado.000", gzipped(snes9xState(video)));
    const RunResult result = conversor({"-estado", "estado.000"});
    EXPECT_EQ(result.out, textOut(conversorBanner +
                                  "estado.000: estado do snes9x (vers\xE3o 11, comprimido), modo 0.\n"
                                  "Sem a pasta arquivos: nenhum gr\xE1"
                                  "fico p\xF4"
                                  "de ser procurado.\n" +
                                  modeZeroLayerLines));
    EXPECT_EQ(result.exitCode, 0);
    for (int background = 0; background < 4; ++background) {
        expectLayer(dir_ / ("estado_bg" + std::to_string(background + 1) + ".png"), video, background, 2);
    }
}

TEST_F(State, SaysWhenNoGraphicOfTheFolderLiesInVideoMemory) {
    putGraphics({{0, noise(64 * 32, 1)}, {183, Bytes(64, 0)}});
    writeFile(dir_ / "estado.zst", zsnesState(modeZero()));
    const RunResult result = conversor({"-estado", "estado.zst"});
    EXPECT_EQ(result.out, textOut(conversorBanner +
                                  "estado.zst: estado do ZSNES, modo 0.\n"
                                  "Nenhum gr\xE1"
                                  "fico encontrado na mem\xF3ria de v\xED"
                                  "deo.\n" +
                                  modeZeroLayerLines));
    EXPECT_EQ(result.exitCode, 0);
}

// In a UTF-8 locale the lines come in UTF-8, every letter of them, and the state's name as it was given.
TEST_F(State, PrintsItsLinesInTheCharacterSetOfTheLocale) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const Scene scene = modeOne();
    putGraphics(scene.graphics);
    const std::string name = "est\xC3\xA1gio.000"; // "estágio" in UTF-8
    writeFile(dir_ / name, snes9xState(scene.video));
    const RunResult result = runConversor({"-estado", name}, dir_.path(), "LC_ALL=C.UTF-8 ");
    const std::string stem = name.substr(0, name.size() - 4);
    // The layers' lines are ASCII but for the state's name.
    EXPECT_EQ(result.out, conversorBanner + name + ": estado do snes9x (vers\xC3\xA3o 11), modo 1.\n" +
                              platform::windows1252ToUtf8(modeOneLines) + modeOneLayerLines(stem));
    const RunResult refused = runConversor({"-estado", "arquivos/grafico_012.bin"}, dir_.path(), "LC_ALL=C.UTF-8 ");
    EXPECT_EQ(refused.out, conversorBanner + "arquivos/grafico_012.bin" +
                               ": n\xC3\xA3o \xC3\xA9 um estado salvo de snes9x nem de ZSNES; nenhuma camada foi "
                               "gravada.\n");
}

TEST_F(State, NamesAGraphicFileThatCannotBeReadAndEndsWithOne) {
    const Scene scene = modeOne();
    putGraphics(scene.graphics);
    std::filesystem::create_directories(graphicFile(dir_.path(), 5));
    writeFile(dir_ / "estado.000", snes9xState(scene.video));
    const RunResult result = conversor({"-estado", "estado.000"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + "estado.000: estado do snes9x (vers\xE3o 11), modo 1.\n" + graphicName(5) +
                      " n\xE3o \xE9 um arquivo comum (\xE9 uma pasta ou um dispositivo).\n" + modeOneLines +
                      modeOneLayerLines("estado")));
    EXPECT_EQ(result.exitCode, 1);
}

// The layers are drawn and written at once: one that cannot be written is said in its place among their lines, and
// the others are written whole.
TEST_F(State, ALayerThatCannotBeWrittenIsSaidInItsPlaceAndTheOthersAreWritten) {
    const Video video = modeZero();
    writeFile(dir_ / "estado.000", snes9xState(video));
    std::filesystem::create_directories(dir_ / "estado_bg2.png");
    const RunResult result = conversor({"-estado", "estado.000"});
    const std::string second = "estado_bg2.png: BG2, 2 bpp, mapa de 32x32 em 0800, tiles de 16x16 em a000, "
                               "deslocamento 3,4\n";
    std::string lines = modeZeroLayerLines;
    lines.replace(lines.find(second), second.size(), "Erro de escrita de estado_bg2.png\n");
    EXPECT_EQ(result.out, textOut(conversorBanner +
                                  "estado.000: estado do snes9x (vers\xE3o 11), modo 0.\n"
                                  "Sem a pasta arquivos: nenhum gr\xE1"
                                  "fico p\xF4"
                                  "de ser procurado.\n" +
                                  lines));
    EXPECT_EQ(result.exitCode, 1);
    for (const int background : {0, 2, 3}) {
        expectLayer(dir_ / ("estado_bg" + std::to_string(background + 1) + ".png"), video, background, 2);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "estado_bg2.png"));
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"estado.000", "estado_bg1.png", "estado_bg2.png",
                                                           "estado_bg3.png", "estado_bg4.png"}));
}

TEST_F(State, LayersBesideAStateInAnotherFolder) {
    std::filesystem::create_directories(dir_ / "saves.d");
    writeFile(dir_ / "saves.d" / "jogo.000", snes9xState(modeZero()));
    const RunResult result = conversor({"-estado", "saves.d/jogo.000"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(namesIn(dir_ / "saves.d"),
              (std::set<std::string>{"jogo.000", "jogo_bg1.png", "jogo_bg2.png", "jogo_bg3.png", "jogo_bg4.png"}));
}

TEST_F(State, LayerPicturesAreRefusedByBin) {
    writeFile(dir_ / "estado.000", snes9xState(modeZero()));
    ASSERT_EQ(conversor({"-estado", "estado.000"}).exitCode, 0);
    const Bytes bin = noise(256, 9);
    writeFile(dir_ / "estado_bg1.bin", bin);
    const RunResult result = conversor({"-bin", "2", "estado_bg1.png"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner +
                      "estado_bg1.png \xE9 a imagem de uma camada de um estado salvo (feita por -estado), "
                      "que serve s\xF3 para ver: -bin n\xE3o a converte; estado_bg1.bin n\xE3o foi alterado.\n"
                      "1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(dir_ / "estado_bg1.bin"), bin);
    // Without a graphic file beside it, it is named for what it is all the same.
    const RunResult alone = conversor({"-bin", "4", "estado_bg2.png"});
    EXPECT_EQ(alone.out, textOut(conversorBanner +
                                 "estado_bg2.png \xE9 a imagem de uma camada de um estado salvo (feita por -estado), "
                                 "que serve s\xF3 para ver: -bin n\xE3o a converte; nada foi gravado.\n"
                                 "1 de 1 arquivo n\xE3o foi convertido.\n"));
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "estado_bg2.bin"));
}

// The palette row that most of `background`'s map entries whose tile numbers lie in [first, last] use, the lowest on
// a tie: the row the page draws a graphic found at those tiles in.
std::uint32_t mostUsedRow(const Video& video, int background, std::uint32_t first, std::uint32_t last) {
    const savestate::Background& bg = video.backgrounds[static_cast<std::size_t>(background)];
    const std::uint32_t entries = (bg.wideMap ? 2u : 1u) * (bg.tallMap ? 2u : 1u) * 1024;
    std::array<int, 8> uses{};
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t at = bg.mapAddress + 2 * i;
        const std::uint32_t word = std::uint32_t{video.memory[at]} | std::uint32_t{video.memory[at + 1]} << 8;
        if ((word & 0x3FF) >= first && (word & 0x3FF) <= last) {
            ++uses[word >> 10 & 7];
        }
    }
    return static_cast<std::uint32_t>(std::max_element(uses.begin(), uses.end()) - uses.begin());
}

// The palette of a PNG of the page, as 8-bit channels.
std::vector<std::array<std::uint16_t, 3>> paletteOf(const std::filesystem::path& file) {
    png::Picture picture;
    EXPECT_EQ(png::read(readFile(file), picture), png::Status::Ok) << file;
    std::vector<std::array<std::uint16_t, 3>> colours;
    for (const png::Colour& c : picture.palette) {
        colours.push_back({c.red, c.green, c.blue});
    }
    return colours;
}

TEST_F(State, ThePageMarksTheGraphicsFoundAndDrawsThemInTheStateColours) {
    const Scene scene = modeOne();
    putGraphics(scene.graphics);
    writeFile(dir_ / "estado.000", snes9xState(scene.video));
    const RunResult result = conversor({"-previa", "-estado", "estado.000"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "estado.000: estado do snes9x (vers\xE3o 11), modo 1.\n"
                                                    "P\xE1gina gravada: previa.html, com 24 imagens em previa. Abra "
                                                    "previa.html no navegador.\n"
                                                    "9 gr\xE1"
                                                    "ficos de estado.000 marcados na p\xE1gina como na tela.\n"
                                                    "Aviso: faltam 171 dos 184 arquivos de gr\xE1"
                                                    "ficos em arquivos; a p\xE1gina os mostra como ausentes.\n"
                                                    "Aviso: sem log.txt, a p\xE1gina n\xE3o mostra os endere\xE7os nem "
                                                    "os tamanhos comprimidos.\n"));
    EXPECT_EQ(result.exitCode, 0);
    const std::string html = readText(dir_ / "previa.html");
    // Each graphic's row, from its anchor to its end.
    const auto row = [&](const std::string& name) {
        const std::size_t start = html.find("<tr id=\"" + name + "\">");
        return start == std::string::npos ? std::string() : html.substr(start, html.find("</tr>", start) - start);
    };
    const std::map<std::string, std::string> marks = {
        {"grafico_012", "40a0"}, {"grafico_020", "8000"}, {"grafico_040", "1000"},
        {"grafico_041", "3000"}, {"grafico_042", "2000"}, {"grafico_060", "7f00"},
        {"grafico_077", "0400"}, {"grafico_013", "c000"}, {"grafico_030", "a000"}};
    for (const auto& [name, address] : marks) {
        EXPECT_NE(row(name).find("na tela, em " + address), std::string::npos) << name;
    }
    for (const char* name : {"grafico_050", "grafico_051", "grafico_052", "grafico_053"}) {
        EXPECT_EQ(row(name).find("na tela"), std::string::npos) << name;
    }
    // grafico_012 is BG1's at 4 bpp (its tiles are BG1's 5 to 100): its 4 bpp sheet in the row that BG1's entries
    // of those tiles use most, its 2 bpp sheet in greys. grafico_013 is BG3's at 2 bpp, tiles 0 to 39.
    const auto rowColours = [&](std::uint32_t first, std::uint32_t count) {
        std::vector<std::array<std::uint16_t, 3>> colours;
        for (std::uint32_t i = 0; i < count; ++i) {
            colours.push_back(channelsOf(scene.video.colours[first + i]));
        }
        return colours;
    };
    EXPECT_EQ(paletteOf(dir_ / "previa" / "grafico_012_4bpp.png"),
              rowColours(16 * mostUsedRow(scene.video, 0, 5, 100), 16));
    EXPECT_EQ(paletteOf(dir_ / "previa" / "grafico_013_2bpp.png"),
              rowColours(4 * mostUsedRow(scene.video, 2, 0, 39), 4));
    const std::vector<std::array<std::uint16_t, 3>> greys = {
        {0, 0, 0}, {85 * 257, 85 * 257, 85 * 257}, {170 * 257, 170 * 257, 170 * 257}, {65535, 65535, 65535}};
    EXPECT_EQ(paletteOf(dir_ / "previa" / "grafico_012_2bpp.png"), greys);
}

TEST_F(State, APageOfAStateThatCannotBeReadIsNotWritten) {
    putGraphics(modeOne().graphics);
    writeFile(dir_ / "estado.000", Bytes(100, 0x41));
    const RunResult result = conversor({"-previa", "-estado", "estado.000"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "estado.000: n\xE3o \xE9 um estado salvo de snes9x nem de ZSNES; "
                                                    "a p\xE1gina n\xE3o foi gravada.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "previa.html"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "previa"));
}

// --- States that cannot be read --------------------------------------------------------------------------------

struct BadState {
    const char* what;
    Bytes (*file)();
    const char* reason;
};

Bytes plainState() {
    return snes9xState(modeZero());
}

class StateRefused : public State, public ::testing::WithParamInterface<BadState> {};

TEST_P(StateRefused, SaysWhyAndWritesNoPicture) {
    putGraphics(modeOne().graphics);
    const Bytes file = GetParam().file();
    writeFile(dir_ / "estado.000", file);
    const std::set<std::string> before = namesIn(dir_.path());
    const RunResult result = conversor({"-estado", "estado.000"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + "estado.000: " + GetParam().reason + "; nenhuma camada foi gravada.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir_.path()), before);
    EXPECT_EQ(readFile(dir_ / "estado.000"), file);
}

INSTANTIATE_TEST_SUITE_P(
    State, StateRefused,
    ::testing::Values(BadState{"cut short in the header",
                               [] {
                                   const Bytes whole = plainState();
                                   return Bytes(whole.begin(), whole.begin() + 10);
                               },
                               "o cabe\xE7"
                               "alho do estado do snes9x est\xE1 malformado"},
                      BadState{"cut short in the video memory",
                               [] {
                                   const Bytes whole = plainState();
                                   const std::string vra = "VRA:";
                                   const auto block = std::search(whole.begin(), whole.end(), vra.begin(), vra.end());
                                   return Bytes(whole.begin(), block + 5000);
                               },
                               "um bloco do estado passa do fim do arquivo"},
                      BadState{"block longer than the file",
                               [] {
                                   Bytes whole = plainState();
                                   // The first block's length field (after "#!s9xsnp:0011\n" and "NAM:"): 999999 bytes.
                                   const std::string header = "#!s9xsnp:0011\n";
                                   std::fill_n(whole.begin() + static_cast<std::ptrdiff_t>(header.size() + 4), 6, '9');
                                   return whole;
                               },
                               "um bloco do estado passa do fim do arquivo"},
                      BadState{"damaged gzip",
                               [] {
                                   Bytes file = gzipped(plainState());
                                   for (std::size_t i = 20; i < 60; ++i) {
                                       file[i] = static_cast<std::uint8_t>(file[i] ^ 0x5A);
                                   }
                                   return file;
                               },
                               "o fluxo gzip do estado est\xE1 danificado"},
                      BadState{"gzip cut short",
                               [] {
                                   const Bytes file = gzipped(plainState());
                                   return Bytes(file.begin(),
                                                file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
                               },
                               "o fluxo gzip do estado termina antes do fim"},
                      BadState{"unknown version", [] { return snes9xState(modeZero(), {99}); },
                               "o estado do snes9x \xE9 de uma vers\xE3o desconhecida"},
                      BadState{"without video memory",
                               [] {
                                   return snes9xState(modeZero(), {11, false, true, false});
                               },
                               "o estado n\xE3o tem o bloco VRA (a mem\xF3ria de v\xED"
                               "deo)"},
                      BadState{"zsnes cut short",
                               [] {
                                   const Bytes whole = zsnesState(modeZero());
                                   return Bytes(whole.begin(),
                                                whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
                               },
                               "o estado termina antes das cores ou da mem\xF3ria de v\xED"
                               "deo"},
                      BadState{"a gzip stream of something else", [] { return gzipped(noise(4096, 5)); },
                               "n\xE3o \xE9 um estado salvo de snes9x nem de ZSNES"},
                      BadState{"a PNG", [] { return Bytes(std::begin(png::signature), std::end(png::signature)); },
                               "n\xE3o \xE9 um estado salvo de snes9x nem de ZSNES"},
                      BadState{"empty", [] { return Bytes{}; }, "n\xE3o \xE9 um estado salvo de snes9x nem de ZSNES"}),
    [](const ::testing::TestParamInfo<BadState>& param) { return caseName(param.param.what); });

TEST_F(State, AMissingStateIsNamed) {
    const RunResult result = conversor({"-estado", "estado.000"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "Arquivo n\xE3o encontrado: estado.000\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

} // namespace

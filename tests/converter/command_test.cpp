// conversor's command line: which lines are a command, and what each asks for.
#include "converter/command.h"

#include "support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Line {
    const char* what;
    std::vector<const char*> arguments; // after the program's name
    std::optional<command::Mode> mode;  // nothing: the usage
    int bitsPerPixel;
    std::vector<std::string> files;
};

class CommandLine : public testing::TestWithParam<Line> {};

TEST_P(CommandLine, GivesTheCommandOrNone) {
    const Line& c = GetParam();
    std::vector<const char*> argv{"conversor"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const command::Parsed parsed = command::parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parsed.refusal, "");
    const std::optional<command::Command>& command = parsed.command;
    ASSERT_EQ(command.has_value(), c.mode.has_value());
    if (!command) {
        return;
    }
    EXPECT_EQ(command->mode, *c.mode);
    EXPECT_EQ(command->bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(command->files, c.files);
}

using command::Mode;

INSTANTIATE_TEST_SUITE_P(
    Conversor, CommandLine,
    testing::Values(
        Line{"png of the folder", {"-png", "4"}, Mode::ToPng, 4, {}},
        Line{"bin of named files", {"-bin", "2", "a.png", "b.PNG"}, Mode::ToBin, 2, {"a.png", "b.PNG"}},
        Line{"a file named like an option stays a file", {"-png", "8", "-x.bin"}, Mode::ToPng, 8, {"-x.bin"}},
        Line{"preview", {"-previa"}, Mode::Preview, 0, {}},
        Line{"preview with more", {"-previa", "x"}, std::nullopt, 0, {}},
        Line{"depth 3", {"-png", "3"}, std::nullopt, 0, {}},
        Line{"depth of two digits", {"-png", "44"}, std::nullopt, 0, {}},
        Line{"no depth", {"-png"}, std::nullopt, 0, {}}, Line{"nothing", {}, std::nullopt, 0, {}},
        // -bin may leave the depth to each picture (0); an argument of one character or of digits is a wrong one.
        Line{"bin of the folder without a depth", {"-bin"}, Mode::ToBin, 0, {}},
        Line{"bin of files without a depth",
             {"-bin", "a.png", "-largura", "8", "b.png"},
             Mode::ToBin,
             0,
             {"a.png", "b.png"}},
        Line{"bin of depth 3", {"-bin", "3"}, std::nullopt, 0, {}},
        Line{"bin of depth 16", {"-bin", "16", "a.png"}, std::nullopt, 0, {}},
        Line{"another mode", {"-jpg", "4"}, std::nullopt, 0, {}},
        Line{"options among the files",
             {"-png", "4", "a.bin", "-largura", "8", "b.bin"},
             Mode::ToPng,
             4,
             {"a.bin", "b.bin"}},
        Line{"map with its two files",
             {"-mapa", "4", "-inicio", "16", "m.bin", "t.bin"},
             Mode::Map,
             4,
             {"m.bin", "t.bin"}},
        Line{"map with one file", {"-mapa", "4", "m.bin"}, std::nullopt, 0, {}},
        Line{"map option for a sheet is a file", {"-png", "4", "-inicio", "3"}, Mode::ToPng, 4, {"-inicio", "3"}},
        Line{"preview with options", {"-previa", "-bloco", "2x2"}, Mode::Preview, 0, {}},
        Line{"state", {"-estado", "s.000"}, Mode::State, 0, {}},
        Line{"state without its file", {"-estado"}, std::nullopt, 0, {}},
        Line{"state with two files", {"-estado", "a.000", "b.000"}, std::nullopt, 0, {}},
        Line{"a sheet's option for a state is a file", {"-estado", "-largura", "8"}, std::nullopt, 0, {}},
        Line{"state option for a sheet is a file",
             {"-png", "4", "-estado", "s.000"},
             Mode::ToPng,
             4,
             {"-estado", "s.000"}}),
    [](const testing::TestParamInfo<Line>& param) { return testing_support::caseName(param.param.what); });

TEST(CommandLine, ReadsEveryOptionInAnyOrder) {
    const std::vector<const char*> argv{"conversor", "-bin", "2",       "-bloco", "1x2",      "-endereco", "C1f0a0",
                                        "-linha",    "63",   "-paleta", "s.000",  "-largura", "4",         "g.png"};
    const command::Parsed parsed = command::parse(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(parsed.command) << parsed.refusal;
    const command::Command& c = *parsed.command;
    EXPECT_EQ(c.palette.file, "s.000");
    EXPECT_EQ(c.palette.row, 63);
    EXPECT_EQ(c.palette.address, 0xC1F0A0u);
    EXPECT_TRUE(c.arrangementGiven);
    EXPECT_EQ(c.arrangement, (tiles::Arrangement{4, 1, 2}));
    EXPECT_EQ(c.files, std::vector<std::string>{"g.png"});
}

TEST(CommandLine, NamesTheStateOfEstadoAndOfThePreview) {
    const std::vector<const char*> state{"conversor", "-estado", "-x.000"};
    const command::Parsed alone = command::parse(static_cast<int>(state.size()), state.data());
    ASSERT_TRUE(alone.command) << alone.refusal;
    EXPECT_EQ(alone.command->state, "-x.000");
    EXPECT_TRUE(alone.command->files.empty());
    const std::vector<const char*> preview{"conversor", "-previa", "-estado", "s.zst", "-largura", "8"};
    const command::Parsed page = command::parse(static_cast<int>(preview.size()), preview.data());
    ASSERT_TRUE(page.command) << page.refusal;
    EXPECT_EQ(page.command->mode, command::Mode::Preview);
    EXPECT_EQ(page.command->state, "s.zst");
}

// Lines of the right form with a value that is wrong: refused with the message, before anything is read.
struct Wrong {
    const char* what;
    std::vector<const char*> arguments;
    std::string refusal;
};

class WrongValue : public testing::TestWithParam<Wrong> {};

TEST_P(WrongValue, IsRefusedWithItsMessage) {
    const Wrong& c = GetParam();
    std::vector<const char*> argv{"conversor"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const command::Parsed parsed = command::parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.refusal, c.refusal + " Nada foi lido nem gravado.\n");
}

const std::string widthRange = ": o n\xFAmero de tiles por linha deve ser de 1 a 64.";
const std::string blockForm = ": o bloco deve ser LxA (por exemplo 2x2), L e A n\xFAmeros de 1 a 8.";

INSTANTIATE_TEST_SUITE_P(
    Conversor, WrongValue,
    testing::Values(Wrong{"width 0", {"-png", "4", "-largura", "0"}, "-largura 0" + widthRange},
                    // A palette's rows are of 2^BPP colours: -bin without a depth takes none.
                    Wrong{"bin's palette without a depth",
                          {"-bin", "a.png", "-paleta", "p.pal"},
                          "-paleta l\xEA as cores de um BPP: d\xEA o BPP depois de -bin (conversor -bin <2|4|8> "
                          "-paleta ARQUIVO ...)."},
                    Wrong{"bin's palette row without a depth",
                          {"-bin", "-linha", "300", "-paleta", "p.pal"},
                          "-linha l\xEA as cores de um BPP: d\xEA o BPP depois de -bin (conversor -bin <2|4|8> "
                          "-paleta ARQUIVO ...)."},
                    Wrong{"width 65", {"-png", "4", "-largura", "65"}, "-largura 65" + widthRange},
                    Wrong{"width with a sign", {"-bin", "4", "-largura", "+8"}, "-largura +8" + widthRange},
                    Wrong{"block of one side", {"-png", "4", "-bloco", "2"}, "-bloco 2" + blockForm},
                    Wrong{"block side 0", {"-png", "4", "-bloco", "0x1"}, "-bloco 0x1" + blockForm},
                    Wrong{"block side 9", {"-png", "4", "-bloco", "1x9"}, "-bloco 1x9" + blockForm},
                    Wrong{"block wider than it divides",
                          {"-png", "4", "-bloco", "3x2"},
                          "-bloco 3x2: a largura de 16 tiles por linha deve ser m\xFAltipla de 3, a largura do bloco."},
                    Wrong{"row past a 4 bpp palette",
                          {"-png", "4", "-paleta", "p.pal", "-linha", "16"},
                          "-linha 16: a linha da paleta deve ser um n\xFAmero de 0 a 15 em 4 bpp."},
                    Wrong{"row 1 at 8 bpp",
                          {"-bin", "8", "-paleta", "p.pal", "-linha", "1"},
                          "-linha 1: a linha da paleta deve ser um n\xFAmero de 0 a 0 em 8 bpp."},
                    Wrong{"preview row past its 4 bpp rows",
                          {"-previa", "-paleta", "p.pal", "-linha", "16"},
                          "-linha 16: a linha da paleta deve ser um n\xFAmero de 0 a 15 em 4 bpp."},
                    Wrong{"address not hex",
                          {"-png", "4", "-paleta", "r.smc", "-endereco", "c1000g"},
                          "-endereco c1000g: o endere\xE7o deve ser hexadecimal de 1 a 6 d\xEDgitos, como o log.txt os "
                          "escreve (por exemplo c10000)."},
                    Wrong{
                        "address of seven digits",
                        {"-png", "4", "-paleta", "r.smc", "-endereco", "1c10000"},
                        "-endereco 1c10000: o endere\xE7o deve ser hexadecimal de 1 a 6 d\xEDgitos, como o log.txt os "
                        "escreve (por exemplo c10000)."},
                    Wrong{"row without a palette",
                          {"-png", "4", "-linha", "1"},
                          "-linha diz onde ler as cores de -paleta, mas -paleta n\xE3o foi dada."},
                    Wrong{"address without a palette",
                          {"-mapa", "4", "-endereco", "c10000", "m.bin", "t.bin"},
                          "-endereco diz onde ler as cores de -paleta, mas -paleta n\xE3o foi dada."},
                    Wrong{"option twice",
                          {"-png", "4", "-largura", "8", "-largura", "8"},
                          "A op\xE7\xE3o -largura foi dada mais de uma vez."},
                    Wrong{"option without its value",
                          {"-png", "4", "-paleta"},
                          "A op\xE7\xE3o -paleta precisa de um valor depois dela."},
                    Wrong{"map width 0",
                          {"-mapa", "2", "-largura", "0", "m.bin", "t.bin"},
                          "-largura 0: o n\xFAmero de entradas por linha do mapa deve ser de 1 a 256."},
                    Wrong{"map start past a tile number",
                          {"-mapa", "2", "-inicio", "1024", "m.bin", "t.bin"},
                          "-inicio 1024: o n\xFAmero do primeiro tile do arquivo de tiles deve ser de 0 a 1023."}),
    [](const testing::TestParamInfo<Wrong>& param) { return testing_support::caseName(param.param.what); });

} // namespace

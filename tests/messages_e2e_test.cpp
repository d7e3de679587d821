// Both programs end to end in each locale and on a terminal, and on file names of any characters: the
// messages in the character set the output takes, the quoted paths as given, Japanese names opened and replaced.
#include "hand_layout.h"
#include "programs.h"
#include "store/format.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::PrintTo;

const std::string cLocale = "LC_ALL=C ";
const std::string utf8Locale = "LC_ALL=C.UTF-8 ";

// UTF-8 written as a u8 literal, as the bytes that the programs print.
std::string utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// 184 empty graphic files: each packs into an empty block, so that every progress line reads ce2700.
void emptyGraphics(const fs::path& dir) {
    fs::create_directories(dir / "arquivos");
    for (int i = 0; i < store::graphicCount; ++i) {
        writeFile(graphicFile(dir, i), {});
    }
}

std::string progressAt(const char* posBuff) {
    std::string text;
    for (int i = 0; i < store::graphicCount; ++i) {
        text += std::string("posBuff: ") + posBuff + "\n";
    }
    return text;
}

// --- The messages in each locale --------------------------------------------------------------------------

using Program = RunResult (*)(const std::vector<std::string>&, const fs::path&, const std::string&, Output);

struct Message {
    const char* what;
    Program program;
    std::function<void(const fs::path&)> lay; // what the run finds in its folder
    std::vector<std::string> args;
    std::string windows1252; // what follows the banner in the C locale, and from the Windows programs in any
    std::string utf8;        // what follows the banner from the Linux programs in a UTF-8 locale
};

class Messages : public ::testing::TestWithParam<Message> {};

// In the C locale the Windows-1252 bytes as they always were; in a UTF-8 locale the same text in UTF-8 on
// Linux, while the Windows programs, writing to a file or a pipe, keep the Windows-1252 bytes in any locale.
TEST_P(Messages, FollowTheLocalesCharacterSet) {
    const Message& c = GetParam();
    const std::string banner = c.program == runDescompressor ? descompressorBanner : compressorBanner;
    const std::pair<std::string, Output> runs[] = {
        {cLocale, Output::File}, {utf8Locale, Output::File}, {utf8Locale, Output::Pipe}};
    for (const auto& [locale, output] : runs) {
        SCOPED_TRACE(locale + (output == Output::Pipe ? "through a pipe" : "to a file"));
        TempDir dir;
        c.lay(dir.path());
        const RunResult result = c.program(c.args, dir.path(), locale, output);
        const bool inUtf8 = locale == utf8Locale && !windowsPrograms();
        EXPECT_EQ(result.out, textOut(banner + (inUtf8 ? c.utf8 : c.windows1252)));
        EXPECT_EQ(result.exitCode, 1);
    }
}

void nothing(const fs::path&) {}

void badSizeImage(const fs::path& dir) {
    writeFile(dir / "game.smc", Bytes(1000, 0xEE));
}

// Graphic 0's block copies from a byte before its start: a flag byte, then length 1 distance 1.
void corruptBlockImage(const fs::path& dir) {
    ImageBuilder image(0x10000);
    image.put(0xC01000, {0x80, 0x04, 0x01}).entry(0, 0xC01000, 4);
    image.save(dir / "game.smc");
}

// Graphic 0 is a sparse file too long to fit even if every block were as short as its length allows.
constexpr std::uintmax_t hugeGraphic = std::uintmax_t{64} << 20;
void hugeGraphicFile(const fs::path& dir) {
    emptyGraphics(dir);
    fs::resize_file(graphicFile(dir, 0), hugeGraphic);
}
const std::string hugeExcess = std::to_string(store::smallestBlockSize(hugeGraphic) - store::regionSize);

// Empty graphic files and an image of 0xEE bytes, whose table says 0xEEEE bytes for each of them.
void foreignImage(const fs::path& dir) {
    emptyGraphics(dir);
    ImageBuilder(0x190000, false, 0xEE).save(dir / "game.smc");
}

// Empty graphic files but the first, of 2 bytes where the table says 1.
void longerGraphic(const fs::path& dir) {
    emptyGraphics(dir);
    writeFile(graphicFile(dir, 0), {'A', 'B'});
    ImageBuilder image(0x190000);
    image.entry(0, 0xC12345, 1).save(dir / "game.smc");
}

// Every accented letter of the messages: á ã é ê í ó ú.
INSTANTIATE_TEST_SUITE_P(
    Programs, Messages,
    ::testing::Values(
        Message{"descompressor, a missing image",
                runDescompressor,
                nothing,
                {"-i", "missing.smc"},
                "Erro ao abrir arquivo [missing.smc]\nArquivo n\xE3o encontrado.\n",
                utf8(u8"Erro ao abrir arquivo [missing.smc]\nArquivo não encontrado.\n")},
        Message{"descompressor, a path too long",
                runDescompressor,
                nothing,
                {"-i", std::string(256, 'g')},
                "Caminho da rom longo demais: o limite \xE9 de 255 caracteres.\n",
                utf8(u8"Caminho da rom longo demais: o limite é de 255 caracteres.\n")},
        Message{"descompressor, no image's size",
                runDescompressor,
                badSizeImage,
                {"-i", "game.smc"},
                "A rom game.smc tem 1000 bytes: n\xE3o \xE9 uma imagem de cartucho de tamanho v\xE1lido, que tem um "
                "m\xFAltiplo de 32768 bytes, ou 512 a mais com header. Nada foi gravado.\n",
                utf8(u8"A rom game.smc tem 1000 bytes: não é uma imagem de cartucho de tamanho válido, que tem um "
                     u8"múltiplo de 32768 bytes, ou 512 a mais com header. Nada foi gravado.\n")},
        Message{"descompressor, a damaged block",
                runDescompressor,
                corruptBlockImage,
                {"-i", "game.smc"},
                "Erro: bloco corrompido em c01000 (refer\xEAncia antes do in\xED"
                "cio dos dados); " +
                    graphicName(0) + " n\xE3o foi gravado.\n",
                utf8(u8"Erro: bloco corrompido em c01000 (referência antes do início dos dados); ") + graphicName(0) +
                    utf8(u8" não foi gravado.\n")},
        Message{"compressor, a graphic too long to ever fit",
                runCompressor,
                hugeGraphicFile,
                {"-o", "game.smc"},
                "Compress\xE3o insuficiente.\ngrafico_000.bin tem 67108864 bytes: nem comprimido ao m\xE1ximo "
                "caberia, os gr\xE1"
                "ficos passariam pelo menos " +
                    hugeExcess + " bytes do fim da regi\xE3o.\n",
                utf8(u8"Compressão insuficiente.\ngrafico_000.bin tem 67108864 bytes: nem comprimido ao máximo "
                     u8"caberia, os gráficos passariam pelo menos ") +
                    hugeExcess + utf8(u8" bytes do fim da região.\n")},
        Message{"compressor, a missing image",
                runCompressor,
                emptyGraphics,
                {"-o", "missing.smc"},
                progressAt("ce2700") + "Rom n\xE3o encontrada.",
                progressAt("ce2700") + utf8(u8"Rom não encontrada.")},
        Message{"compressor, another game's image",
                runCompressor,
                foreignImage,
                {"-o", "game.smc"},
                progressAt("ce2700") + "Nenhum dos 184 arquivos de gr\xE1"
                                       "ficos tem o tamanho que a tabela da rom diz: esta n\xE3o \xE9 a rom de onde "
                                       "eles sa\xED"
                                       "ram. Nada foi gravado.\n",
                progressAt("ce2700") + utf8(u8"Nenhum dos 184 arquivos de gráficos tem o tamanho que a tabela da rom "
                                            u8"diz: esta não é a rom de onde eles saíram. Nada foi gravado.\n")}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// A warning on a run that succeeds: exit code 0, so apart from the table above.
TEST(Programs, WarningFollowsTheLocalesCharacterSet) {
    for (const std::string& locale : {cLocale, utf8Locale}) {
        SCOPED_TRACE(locale);
        TempDir dir;
        longerGraphic(dir.path());
        const RunResult result = runCompressor({"-o", "game.smc"}, dir.path(), locale);
        const std::string warning = locale == utf8Locale && !windowsPrograms()
                                        ? utf8(u8"Aviso: grafico_000.bin tem 2 bytes, mas a tabela da rom diz 1 byte: "
                                               u8"o jogo lê só 1 byte.\n")
                                        : "Aviso: grafico_000.bin tem 2 bytes, mas a tabela da rom diz 1 byte: o jogo "
                                          "l\xEA s\xF3 1 byte.\n";
        // Graphic 0's block: a flag byte and two literals.
        EXPECT_EQ(result.out,
                  textOut(compressorBanner + progressAt("ce2703") + warning + "Arquivos comprimidos com sucesso!\n"));
        EXPECT_EQ(result.exitCode, 0);
    }
}

// --- Quoted paths -------------------------------------------------------------------------------------------

const std::string japanese = utf8(u8"ゲーム.smc");

// The message text follows the locale, the path it quotes does not: on Linux it is printed as given, in any
// locale, be it UTF-8 or not; the Windows programs print it in Windows-1252 as well as it goes.
TEST(Programs, QuotedPathsArePrintedAsGiven) {
    struct Case {
        const char* what;
        Program program;
        std::string path;
        std::string locale;
        std::string out; // after the banner
    };
    const std::string badSize = " tem 1000 bytes: n\xE3o \xE9 uma imagem de cartucho de tamanho v\xE1lido, que tem um "
                                "m\xFAltiplo de 32768 bytes, ou 512 a mais com header. Nada foi gravado.\n";
    const std::string badSizeUtf8 = utf8(u8" tem 1000 bytes: não é uma imagem de cartucho de tamanho válido, que tem "
                                         u8"um múltiplo de 32768 bytes, ou 512 a mais com header. Nada foi gravado.\n");
    std::vector<Case> cases;
    if (windowsPrograms()) {
        // Wine takes the command line in the locale's character set: in UTF-8, the Japanese name arrives whole.
        cases = {
            {"descompressor, a Japanese name", runDescompressor, japanese, utf8Locale,
             "Erro ao abrir arquivo [???.smc]\nArquivo n\xE3o encontrado.\n"},
            {"descompressor, an accented name", runDescompressor, utf8(u8"tradução.smc"), utf8Locale,
             "Erro ao abrir arquivo [tradu\xE7\xE3o.smc]\nArquivo n\xE3o encontrado.\n"},
            {"compressor, a Japanese name", runCompressor, japanese, utf8Locale, "A rom ???.smc" + badSize},
        };
    } else {
        cases = {
            {"descompressor, a Japanese name in UTF-8", runDescompressor, japanese, utf8Locale,
             "Erro ao abrir arquivo [" + japanese + utf8(u8"]\nArquivo não encontrado.\n")},
            {"descompressor, a Japanese name in C", runDescompressor, japanese, cLocale,
             "Erro ao abrir arquivo [" + japanese + "]\nArquivo n\xE3o encontrado.\n"},
            {"descompressor, a Latin-1 name in UTF-8", runDescompressor, "caf\xE9.smc", utf8Locale,
             utf8(u8"Erro ao abrir arquivo [caf") + "\xE9" + utf8(u8".smc]\nArquivo não encontrado.\n")},
            {"compressor, a Japanese name in UTF-8", runCompressor, japanese, utf8Locale,
             "A rom " + japanese + badSizeUtf8},
            {"compressor, a Latin-1 name in UTF-8", runCompressor, "caf\xE9.smc", utf8Locale,
             "A rom caf\xE9.smc" + badSizeUtf8},
        };
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const bool descompressor = c.program == runDescompressor;
        if (!descompressor) {
            // An image of no image's size, that the message names: compressor opens it only after packing.
            emptyGraphics(dir.path());
            writeFile(dir / c.path, Bytes(1000, 0xEE));
        }
        const RunResult result = c.program({descompressor ? "-i" : "-o", c.path}, dir.path(), c.locale, Output::File);
        EXPECT_EQ(result.out, textOut(descompressor ? descompressorBanner + c.out
                                                    : compressorBanner + progressAt("ce2700") + c.out));
        EXPECT_EQ(result.exitCode, 1);
    }
}

// --- On a terminal --------------------------------------------------------------------------------------------

// What a terminal shows: its control sequences (CSI "ESC [ ... final", OSC "ESC ] ... BEL") and carriage returns
// taken out.
std::string shown(const std::string& screen) {
    std::string text;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1B' && i + 1 < screen.size() && screen[i + 1] == '[') {
            for (i += 2; i < screen.size() && !(screen[i] >= 0x40 && screen[i] <= 0x7E); ++i) {
            }
        } else if (screen[i] == '\x1B' && i + 1 < screen.size() && screen[i + 1] == ']') {
            for (i += 2; i < screen.size() && screen[i] != '\a'; ++i) {
            }
        } else if (screen[i] != '\r') {
            text += screen[i];
        }
    }
    return text;
}

// A UTF-8 terminal shows every letter right: the Linux programs write UTF-8 in its locale, the Windows ones
// write to the console (here wine's, on the terminal) through its wide-character interface, so the Japanese
// name that a file gets as ??? shows too. That console is the program's own, so it asks for Enter at the end.
TEST(Programs, OnAUtf8TerminalEveryLetterShows) {
    const std::string waits = windowsPrograms() ? enterPrompt + "\n\n" : "";
    {
        TempDir dir;
        const RunResult result = runDescompressor({"-i", japanese}, dir.path(), utf8Locale, Output::Terminal);
        EXPECT_EQ(shown(result.out), descompressorBanner + "Erro ao abrir arquivo [" + japanese +
                                         utf8(u8"]\nArquivo não encontrado.\n") + waits);
        EXPECT_EQ(result.exitCode, 1);
    }
    {
        TempDir dir;
        hugeGraphicFile(dir.path());
        const RunResult result = runCompressor({"-o", "game.smc"}, dir.path(), utf8Locale, Output::Terminal);
        EXPECT_EQ(shown(result.out), compressorBanner +
                                         utf8(u8"Compressão insuficiente.\ngrafico_000.bin tem "
                                              u8"67108864 bytes: nem comprimido ao máximo caberia, os "
                                              u8"gráficos passariam pelo menos ") +
                                         hugeExcess + utf8(u8" bytes do fim da região.\n") + waits);
        EXPECT_EQ(result.exitCode, 1);
    }
}

// --- Names of any characters ------------------------------------------------------------------------------------

// Small graphics of a few kinds: runs, repeats and little repetition.
Graphics someGraphics() {
    Graphics graphics(store::graphicCount);
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        graphics[i].resize(i * 29 % 200 + 1);
        for (std::size_t k = 0; k < graphics[i].size(); ++k) {
            graphics[i][k] = static_cast<std::uint8_t>(i % 3 == 0 ? k / 9 : i % 3 == 1 ? k % 7 : k * k + i);
        }
    }
    return graphics;
}

// An image named in Japanese, in a working folder named in Japanese and accented letters: descompressor
// opens it and writes arquivos and log.txt there; compressor replaces it with what it packed, byte for byte
// the image that the files came from, under its own name and with no other file left beside it.
TEST(Programs, JapaneseNamesInAnAccentedFolderSurviveTheRoundTrip) {
    TempDir top;
    const fs::path dir = top / utf8(u8"作業 tradução");
    fs::create_directory(dir);
    const Graphics graphics = someGraphics();
    const Bytes image = withLayout(tableFor(graphics).bytes(), false, classicByHand(graphics));
    writeFile(dir / japanese, image);
    // The log that the same image gives under a plain name, in a plain folder.
    TempDir plain;
    writeFile(plain / "game.smc", image);
    ASSERT_EQ(runDescompressor({"-i", "game.smc"}, plain.path()).exitCode, 0);

    // In a UTF-8 locale, so that wine hands the names to the Windows programs whole.
    const RunResult extraction = runDescompressor({"-i", japanese}, dir, utf8Locale);
    EXPECT_EQ(extraction.out, textOut(descompressorBanner));
    ASSERT_EQ(extraction.exitCode, 0);
    for (int i = 0; i < store::graphicCount; ++i) {
        EXPECT_EQ(readFile(graphicFile(dir, i)), graphics[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(readText(dir / "log.txt"), readText(plain / "log.txt"));

    const RunResult packing = runCompressor({"-o", japanese}, dir, utf8Locale);
    EXPECT_EQ(packing.exitCode, 0);
    EXPECT_NE(packing.out.find(textOut("Arquivos comprimidos com sucesso!\n")), std::string::npos) << packing.out;
    EXPECT_TRUE(readFile(dir / japanese) == image);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{japanese, "arquivos", "log.txt"}));
}

} // namespace

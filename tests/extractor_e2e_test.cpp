// descompressor end to end: the real program in a temporary folder, on images that the test lays out.
#include "store/store.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string banner = "Descompressor v1.3\n";
const std::string usage = "Uso:\ndescompressor.exe -i <rom>\n\n";

// A block of literals only: a zero flag byte before every eight bytes.
Bytes literalBlock(const Bytes& graphic) {
    Bytes block;
    for (std::size_t i = 0; i < graphic.size(); ++i) {
        if (i % 8 == 0) {
            block.push_back(0x00);
        }
        block.push_back(graphic[i]);
    }
    return block;
}

struct Graphic {
    Bytes bytes;           // what descompressor must write
    std::uint32_t address; // block address as the table holds it
    std::uint32_t compressedLength;
};

// An image with all 184 graphics: hand-made blocks, literal blocks of many lengths, an empty graphic, one
// of 65535 bytes, and one whose entry names its block through the mirror banks 0x80-0xBF.
struct Cartridge {
    explicit Cartridge(bool withHeader) : image(0x400000, withHeader, 0xEE) {
        std::uint32_t at = store::regionAddress;
        auto add = [&](int i, const Bytes& bytes, const Bytes& block, std::uint32_t tableAddress) {
            image.put(at, block);
            image.entry(i, tableAddress, static_cast<std::uint16_t>(bytes.size()));
            graphics[i] = {bytes, tableAddress, static_cast<std::uint32_t>(block.size())};
            at += static_cast<std::uint32_t>(block.size());
        };
        for (int i = 0; i < store::graphicCount; ++i) {
            if (i == 0) { // ABC, length 6 distance 3, D
                add(i, {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'D'}, {0x10, 'A', 'B', 'C', 0x18, 0x03, 'D'}, at);
            } else if (i == 1) { // a last back-reference cut at the unpacked size of 5
                add(i, Bytes(5, 'A'), {0x40, 'A', 0x18, 0x01}, at);
            } else if (i == 5) {
                add(i, {}, {}, at);
            } else if (i == 9) {
                add(i, Bytes(0xFFFF, 0x5A), literalBlock(Bytes(0xFFFF, 0x5A)), at);
            } else if (i == 17) {
                const Bytes bytes(40, 0x11);
                add(i, bytes, literalBlock(bytes), at - 0x400000); // 0xCE.... named as 0x8E....
            } else {
                Bytes bytes((i * 37) % 300 + 1);
                for (std::size_t k = 0; k < bytes.size(); ++k) {
                    bytes[k] = static_cast<std::uint8_t>(i * 31 + k * k);
                }
                add(i, bytes, literalBlock(bytes), at);
            }
        }
    }

    std::string log() const {
        std::string text;
        for (int i = 0; i < store::graphicCount; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "grafico_%03d.bin %06x %04x\n", i, graphics[i].address,
                          graphics[i].compressedLength);
            text += line;
        }
        return textOut(text);
    }

    ImageBuilder image;
    Graphic graphics[store::graphicCount];
};

void expectExtracted(const fs::path& dir, const Cartridge& cartridge, int count = store::graphicCount) {
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(readFile(graphicFile(dir, i)), cartridge.graphics[i].bytes) << i;
    }
}

std::string firstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) {
        end = text.find('\n', end) + 1;
    }
    return text.substr(0, end);
}

std::size_t filesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Descompressor, ExtractsEveryGraphicWithOrWithoutCopierHeader) {
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "with copier header" : "without copier header");
        TempDir dir;
        const Cartridge cartridge(header);
        cartridge.image.save(dir / "game.smc");

        const RunResult result = runDescompressor({"-i", "game.smc"}, dir.path());
        EXPECT_EQ(result.out, textOut(banner));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(filesIn(dir / "arquivos"), static_cast<std::size_t>(store::graphicCount));
        expectExtracted(dir.path(), cartridge);
        EXPECT_EQ(readText(dir / "log.txt"), cartridge.log());
    }
}

TEST(Descompressor, LogsAddressesAndLengthsAsTheTableHolds) {
    TempDir dir;
    const Cartridge cartridge(false);
    cartridge.image.save(dir / "game.smc");
    ASSERT_EQ(runDescompressor({"-input", "game.smc"}, dir.path()).exitCode, 0);
    const std::string log = readText(dir / "log.txt");
    EXPECT_NE(log.find(textOut("grafico_000.bin ce2700 0007\n")), std::string::npos);
    EXPECT_NE(log.find(textOut("grafico_005.bin ")), std::string::npos);
    EXPECT_NE(log.find(textOut(" 11fff\n")), std::string::npos); // 65535 literals
}

TEST(Descompressor, SecondRunOverwritesFilesAndLog) {
    TempDir dir;
    const Cartridge cartridge(false);
    cartridge.image.save(dir / "game.smc");
    fs::create_directory(dir / "arquivos");
    writeFile(dir / "arquivos" / "grafico_000.bin", Bytes(5000, 0x77));
    writeFile(dir / "log.txt", Bytes(100000, 'x'));

    ASSERT_EQ(runDescompressor({"-i", "game.smc"}, dir.path()).exitCode, 0);
    expectExtracted(dir.path(), cartridge);
    EXPECT_EQ(readText(dir / "log.txt"), cartridge.log());
}

struct CommandLine {
    const char* what;
    std::vector<std::string> args;
    std::string out;
};

void PrintTo(const CommandLine& c, std::ostream* os) {
    *os << c.what;
}

class CommandLines : public ::testing::TestWithParam<CommandLine> {};

TEST_P(CommandLines, AreRefusedBeforeAnythingIsWritten) {
    const CommandLine& c = GetParam();
    TempDir dir;
    Cartridge(false).image.save(dir / "game.smc");
    writeFile(dir / "log.txt", {'o', 'l', 'd'});

    const RunResult result = runDescompressor(c.args, dir.path());
    EXPECT_EQ(result.out, textOut(c.out));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "arquivos"));
    EXPECT_EQ(readText(dir / "log.txt"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Descompressor, CommandLines,
    ::testing::Values(CommandLine{"no arguments", {}, banner + usage},
                      CommandLine{"three arguments", {"-i", "game.smc", "extra"}, banner + usage},
                      CommandLine{"one argument", {"-igame.smc"}, banner + usage},
                      CommandLine{"two arguments without -i", {"game.smc", "game.smc"}, banner + usage},
                      CommandLine{"-i as the last argument", {"game.smc", "-i"}, banner + usage},
                      CommandLine{"-I is not -i", {"-I", "game.smc"}, banner + usage},
                      CommandLine{"a missing image",
                                  {"-i", "missing.smc"},
                                  banner + "Erro ao abrir arquivo [missing.smc]\nArquivo n\xE3o encontrado.\n"},
                      CommandLine{"a path longer than 255 characters",
                                  {"-i", std::string(256, 'g')},
                                  banner + "Caminho da rom longo demais: o limite \xE9 de 255 caracteres.\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Descompressor, PathOf255CharactersIsAccepted) {
    TempDir dir;
    const std::string name(255 - 2, 'g');
    Cartridge(false).image.save(dir / name);
    const RunResult result = runDescompressor({"-i", "./" + name}, dir.path());
    EXPECT_EQ(result.out, textOut(banner));
    EXPECT_EQ(result.exitCode, 0);
}

TEST(Descompressor, FileNamedArquivosStopsAtTheFirstGraphic) {
    TempDir dir;
    Cartridge(false).image.save(dir / "game.smc");
    writeFile(dir / "arquivos", {'x'});

    const RunResult result = runDescompressor({"-i", "game.smc"}, dir.path());
    EXPECT_EQ(result.out, textOut(banner + "Erro de escrita de " + graphicName(0) + "\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readText(dir / "log.txt"), "");
    EXPECT_EQ(readFile(dir / "arquivos"), Bytes{'x'});
}

// Graphics before a damaged one stay complete with their log lines; the damaged one is not written.
TEST(Descompressor, DamagedBlockEndsTheRunNamingFileAndAddress) {
    struct Case {
        const char* what;
        Bytes block;
        std::string message;
    };
    for (const Case& c : {
             Case{"distance 0",
                  {0x40, 'A', 0x08, 0x00},
                  "Erro: bloco corrompido em %06x (refer\xEAncia antes do in\xED"
                  "cio dos dados); %s n\xE3o foi gravado.\n"},
             Case{"distance beyond the output",
                  {0x40, 'A', 0x08, 0x05},
                  "Erro: bloco corrompido em %06x (refer\xEA"
                  "ncia antes do in\xED"
                  "cio dos dados); %s n\xE3o foi gravado.\n"},
         }) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Cartridge cartridge(false);
        const std::uint32_t bad = 0xD80000;
        cartridge.image.put(bad, c.block).entry(3, bad, 50);
        cartridge.image.save(dir / "game.smc");

        const RunResult result = runDescompressor({"-i", "game.smc"}, dir.path());
        char message[200];
        std::snprintf(message, sizeof message, c.message.c_str(), bad, graphicName(3).c_str());
        EXPECT_EQ(result.out, textOut(banner + message));
        EXPECT_EQ(result.exitCode, 1);
        expectExtracted(dir.path(), cartridge, 3);
        EXPECT_FALSE(fs::exists(dir / "arquivos" / "grafico_003.bin"));
        EXPECT_EQ(readText(dir / "log.txt"), firstLines(cartridge.log(), 3));
    }
}

TEST(Descompressor, BlockPastTheImageEnd) {
    TempDir dir;
    ImageBuilder image(0x100000);
    image.put(0xC01000, {0x00, 'A'});
    for (int i = 0; i < store::graphicCount; ++i) {
        image.entry(i, i == 2 ? 0xDF0000 : 0xC01000, 1);
    }
    image.save(dir / "game.sfc");

    const RunResult result = runDescompressor({"-i", "game.sfc"}, dir.path());
    EXPECT_EQ(result.out, textOut(banner + "Erro: o bloco em df0000 passa do fim da rom; " + graphicName(2) +
                                  " n\xE3o foi gravado.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readText(dir / "log.txt"), textOut("grafico_000.bin c01000 0002\ngrafico_001.bin c01000 0002\n"));
}

TEST(Descompressor, ImageEndingInsideThePointerTable) {
    TempDir dir;
    // With its copier header, the file ends two bytes into the entry of graphic 10.
    ImageBuilder full(0x10000, true);
    full.put(0xC01000, {0x00, 'Q'});
    for (int i = 0; i < store::graphicCount; ++i) {
        full.entry(i, 0xC01000, 1);
    }
    Bytes cut(full.bytes().begin(), full.bytes().begin() + full.fileOffset(store::entryAddress(10)) + 2);
    writeFile(dir / "cut.smc", cut);

    const RunResult result = runDescompressor({"-i", "cut.smc"}, dir.path());
    EXPECT_EQ(result.out, textOut(banner + "Erro: a entrada da tabela em c0e9c5 passa do fim da rom; " +
                                  graphicName(10) + " n\xE3o foi gravado.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(filesIn(dir / "arquivos"), 10u);
    EXPECT_EQ(readFile(dir / "arquivos" / "grafico_009.bin"), Bytes{'Q'});
}

} // namespace

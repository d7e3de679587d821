// descompressor end to end: the real program in a temporary folder, on images that the test lays out.
#include "platform/platform.h"
#include "programs.h"
#include "store/format.h"
#include "support.h"
#include "workfolder/workfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::PrintTo;

const std::string banner = descompressorBanner;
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
                Bytes bytes(static_cast<std::size_t>(i * 37 % 300 + 1));
                for (std::size_t k = 0; k < bytes.size(); ++k) {
                    bytes[k] = static_cast<std::uint8_t>(static_cast<std::size_t>(i) * 31 + k * k);
                }
                add(i, bytes, literalBlock(bytes), at);
            }
        }
    }

    std::string log() const {
        std::string text;
        for (int i = 0; i < store::graphicCount; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%s %06x %04x\n", workfolder::graphicFileName(i).c_str(),
                          graphics[i].address, graphics[i].compressedLength);
            text += line;
        }
        return textOut(text);
    }

    ImageBuilder image;
    Graphic graphics[store::graphicCount];
};

void expectExtracted(const fs::path& dir, const Cartridge& cartridge) {
    for (int i = 0; i < store::graphicCount; ++i) {
        EXPECT_EQ(readFile(graphicFile(dir, i)), cartridge.graphics[i].bytes) << i;
    }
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
    [](const auto& test) { return testing_support::caseName(test.param.what); });

TEST(Descompressor, PathOf255CharactersIsAccepted) {
    TempDir dir;
    const std::string name(255 - 2, 'g');
    Cartridge(false).image.save(dir / name);
    const RunResult result = runDescompressor({"-i", "./" + name}, dir.path());
    EXPECT_EQ(result.out, textOut(banner));
    EXPECT_EQ(result.exitCode, 0);
}

} // namespace

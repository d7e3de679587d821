// Both programs end to end on damaged input: each case ends with exit code 1 and its message, the image as it was
// and no crash; beside them, a graphic file longer than any table entry can say is packed like any other.
#include "platform/platform.h"
#include "programs.h"
#include "rom/rom.h"
#include "store/format.h"
#include "store/rom_block.h"
#include "store/store.h"
#include "support.h"
#include "workfolder/workfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string notGraphicsImage = "A rom \xE9 pequena demais para a regi\xE3o dos gr\xE1"
                                     "ficos; nada foi gravado.\n";
const std::string missingGraphics = "Nada foi gravado na rom: faltam arquivos de gr\xE1"
                                    "ficos: grafico_000.bin, grafico_001.bin, grafico_002.bin, grafico_003.bin, "
                                    "grafico_004.bin, grafico_005.bin, grafico_006.bin, grafico_007.bin, "
                                    "grafico_008.bin, grafico_009.bin e mais 174.\n";

// What both programs say of a file whose size no cartridge image has.
std::string badSize(std::size_t size) {
    return "A rom game.smc tem " + std::to_string(size) +
           " bytes: n\xE3o \xE9 uma imagem de cartucho de tamanho v\xE1lido, que tem um m\xFAltiplo de 32768 "
           "bytes, ou 512 a mais com header. Nada foi gravado.\n";
}

std::string hex6(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", value);
    return text;
}

// A 64 KiB image whose 184 entries all name one block of the literal 'Q' below the table.
constexpr std::uint32_t blockAt = 0xC01000;
ImageBuilder smallImage(bool withHeader = false) {
    ImageBuilder image(0x10000, withHeader);
    image.put(blockAt, {0x00, 'Q'});
    for (int i = 0; i < store::graphicCount; ++i) {
        image.entry(i, blockAt, 1);
    }
    return image;
}

Bytes cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

Bytes grown(Bytes bytes, std::size_t more) {
    bytes.resize(bytes.size() + more, 0xAB);
    return bytes;
}

// The messages of descompressor that name a damaged entry or block.
std::string blockPastEnd(std::uint32_t address, int graphic) {
    return "Erro: o bloco em " + hex6(address) + " passa do fim da rom; " + graphicName(graphic) +
           " n\xE3o foi gravado.\n";
}
std::string corruptBlock(std::uint32_t address, int graphic) {
    return "Erro: bloco corrompido em " + hex6(address) +
           " (refer\xEAncia antes do in\xED"
           "cio dos dados); " +
           graphicName(graphic) + " n\xE3o foi gravado.\n";
}

// Graphic 3 of the small image given another block: the entry names `block` at 0xC02000, of unpacked size 8.
constexpr int damaged = 3;
Bytes withBlock(const Bytes& block) {
    ImageBuilder image = smallImage();
    image.put(0xC02000, block).entry(damaged, 0xC02000, 8);
    return image.bytes();
}

// Every graphic file of one byte: block i is a flag byte and the literal, two bytes.
void writeGraphics(const fs::path& dir) {
    fs::create_directory(dir / "arquivos");
    for (int i = 0; i < store::graphicCount; ++i) {
        writeFile(graphicFile(dir, i), {static_cast<std::uint8_t>(i)});
    }
}

std::string packedProgress() {
    std::string text;
    for (int i = 1; i <= store::graphicCount; ++i) {
        text += "posBuff: " + hex6(store::regionAddress + 2 * static_cast<std::uint32_t>(i)) + "\n";
    }
    return text;
}

std::string missingProgress() {
    std::string text;
    for (int i = 0; i < store::graphicCount; ++i) {
        text += "Erro de leitura\nErro de compress\xE3o: 1\nposBuff: " + hex6(store::regionAddress) + "\n";
    }
    return text;
}

enum class Program { Descompressor, Compressor };

struct BadInput {
    const char* what;
    Program program;
    Bytes image;                                 // saved as game.smc
    std::function<void(const fs::path&)> folder; // more damage in the working folder; nullptr for none
    std::string out;                             // after the banner, with "\n" line ends
    // descompressor: the graphics of the small image that were written, whole and logged, before the failure
    // (the failed one and the later ones are not there); -1 when the run ended before log.txt was made.
    int written = -1;
    std::string path = "game.smc"; // the image path given to the program
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << (c.program == Program::Descompressor ? "descompressor: " : "compressor: ") << c.what;
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, EndWithTheirMessageAndLeaveTheImageAsItWas) {
    const BadInput& c = GetParam();
    TempDir dir;
    writeFile(dir / "game.smc", c.image);
    if (c.program == Program::Compressor) {
        writeGraphics(dir.path());
    }
    if (c.folder) {
        c.folder(dir.path());
    }

    const bool extracting = c.program == Program::Descompressor;
    const RunResult result =
        extracting ? runDescompressor({"-i", c.path}, dir.path()) : runCompressor({"-o", c.path}, dir.path());
    EXPECT_EQ(result.out, textOut((extracting ? descompressorBanner : compressorBanner) + c.out));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(dir / "game.smc"), c.image);
    if (fs::is_regular_file(dir / "arquivos")) {
        EXPECT_EQ(readFile(dir / "arquivos"), Bytes{'x'}); // a file in the folder's place stays as it was
    }
    if (!extracting) {
        return;
    }
    if (c.written < 0) {
        EXPECT_FALSE(fs::exists(dir / "log.txt"));
        EXPECT_FALSE(fs::exists(dir / "arquivos"));
        return;
    }
    std::string log;
    for (int i = 0; i < c.written; ++i) {
        EXPECT_EQ(readFile(graphicFile(dir.path(), i)), Bytes{'Q'}) << i;
        log += workfolder::graphicFileName(i) + " " + hex6(blockAt) + " 0002\n";
    }
    EXPECT_FALSE(fs::exists(graphicFile(dir.path(), c.written)));
    EXPECT_EQ(readText(dir / "log.txt"), textOut(log));
}

void makeFolder(const fs::path& dir) {
    fs::create_directory(dir / "pasta");
}
void removeGraphics(const fs::path& dir) {
    fs::remove_all(dir / "arquivos");
}
void fileForFolder(const fs::path& dir) {
    fs::remove_all(dir / "arquivos");
    writeFile(dir / "arquivos", {'x'});
}

// A whole image whose table gives every graphic the 1 byte that writeGraphics writes.
Bytes fullImage(bool header = false) {
    ImageBuilder image(0x400000, header);
    for (int i = 0; i < store::graphicCount; ++i) {
        image.entry(i, 0, 1);
    }
    return image.bytes();
}
// Cut three bytes into the entry of graphic 100.
const std::uint32_t cutInTable = smallImage(true).fileOffset(store::entryAddress(100)) + 3;
// An entry holding a HiROM address of bank 0x7F, which names no byte: with a copier header it would wrap to
// the header's first byte.
constexpr std::uint32_t belowTheBanks = 0x7FFE00;
Bytes entryBelowTheBanks(bool header) {
    return ImageBuilder(smallImage(header)).entry(4, belowTheBanks, 1).bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Descompressor, BadInputs,
    ::testing::Values(
        // Sizes that whole units allow, but too small to hold the pointer table.
        BadInput{"an empty image", Program::Descompressor, {}, nullptr, badSize(0)},
        BadInput{"an image of 32 KiB, which ends before the pointer table", Program::Descompressor,
                 ImageBuilder(0x8000).bytes(), nullptr, badSize(0x8000)},
        BadInput{"an image of 32 KiB with a header", Program::Descompressor, ImageBuilder(0x8000, true).bytes(),
                 nullptr, badSize(0x8200)},
        BadInput{"an image of 511 bytes", Program::Descompressor, Bytes(511, 0xAB), nullptr, badSize(511)},
        BadInput{"an image cut inside the pointer table", Program::Descompressor,
                 cut(smallImage(true).bytes(), cutInTable), nullptr, badSize(cutInTable)},
        BadInput{"an image one byte too long", Program::Descompressor, grown(smallImage().bytes(), 1), nullptr,
                 badSize(0x10001)},
        BadInput{"an image with a header one byte short", Program::Descompressor, grown(smallImage().bytes(), 511),
                 nullptr, badSize(0x101FF)},
        BadInput{"an image with a header one byte too long", Program::Descompressor, grown(smallImage().bytes(), 513),
                 nullptr, badSize(0x10201)},
        BadInput{"an entry naming a block past the end of the image", Program::Descompressor,
                 ImageBuilder(smallImage()).entry(7, 0xC20000, 1).bytes(), nullptr, blockPastEnd(0xC20000, 7), 7},
        BadInput{"a block that runs off the end of the image", Program::Descompressor,
                 ImageBuilder(smallImage()).put(0xC0FFFD, {0x00, 'A', 'B'}).entry(5, 0xC0FFFD, 8).bytes(), nullptr,
                 blockPastEnd(0xC0FFFD, 5), 5},
        BadInput{"an entry naming bank 7F", Program::Descompressor, entryBelowTheBanks(false), nullptr,
                 blockPastEnd(belowTheBanks, 4), 4},
        BadInput{"an entry naming bank 7F with a copier header", Program::Descompressor, entryBelowTheBanks(true),
                 nullptr, blockPastEnd(belowTheBanks, 4), 4},
        BadInput{"a back-reference of distance 0", Program::Descompressor,
                 withBlock({0x40, 'A', 0x08, 0x00}), // literal A, then length 2 distance 0
                 nullptr, corruptBlock(0xC02000, damaged), damaged},
        BadInput{"a back-reference beyond the bytes produced", Program::Descompressor,
                 withBlock({0x20, 'A', 'B', 0x0C, 0x03}), // literals A B, then length 3 distance 3
                 nullptr, corruptBlock(0xC02000, damaged), damaged},
        BadInput{"a first item that is a back-reference", Program::Descompressor,
                 withBlock({0x80, 0x04, 0x01}), // length 1 distance 1 with nothing produced
                 nullptr, corruptBlock(0xC02000, damaged), damaged},
        BadInput{"an image path that names a folder",
                 Program::Descompressor,
                 {},
                 makeFolder,
                 "Erro ao abrir arquivo [pasta]\nArquivo n\xE3o encontrado.\n",
                 -1,
                 "pasta"},
        BadInput{"a file named arquivos", Program::Descompressor, smallImage().bytes(), fileForFolder,
                 "Erro de escrita de " + graphicName(0) + "\n", 0}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

INSTANTIATE_TEST_SUITE_P(
    Compressor, BadInputs,
    ::testing::Values(BadInput{"an empty image", Program::Compressor, {}, nullptr, packedProgress() + badSize(0)},
                      BadInput{"an image of 511 bytes", Program::Compressor, Bytes(511, 0xAB), nullptr,
                               packedProgress() + badSize(511)},
                      BadInput{"an image one byte too long", Program::Compressor, grown(fullImage(), 1), nullptr,
                               packedProgress() + badSize(0x400001)},
                      BadInput{"an image with a header one byte short", Program::Compressor, grown(fullImage(), 511),
                               nullptr, packedProgress() + badSize(0x4001FF)},
                      BadInput{"an image with a header one byte too long", Program::Compressor, grown(fullImage(), 513),
                               nullptr, packedProgress() + badSize(0x400201)},
                      BadInput{"an image of 32 KiB, which ends before the pointer table", Program::Compressor,
                               ImageBuilder(0x8000).bytes(), nullptr, packedProgress() + badSize(0x8000)},
                      BadInput{"an image that ends inside the graphics region", Program::Compressor,
                               ImageBuilder(0x100000).bytes(), nullptr, packedProgress() + notGraphicsImage},
                      BadInput{"an image whose table holds the size of no file", Program::Compressor,
                               ImageBuilder(0x400000).bytes(), nullptr,
                               packedProgress() +
                                   "Nenhum dos 184 arquivos de gr\xE1"
                                   "ficos tem o tamanho que a tabela da rom diz: esta n\xE3o \xE9 a rom de onde "
                                   "eles sa\xEDram. Nada foi gravado.\n"},
                      BadInput{"an image path that names a folder",
                               Program::Compressor,
                               {},
                               makeFolder,
                               packedProgress() + "Rom n\xE3o encontrada.",
                               -1,
                               "pasta"},
                      BadInput{"a missing arquivos folder", Program::Compressor, fullImage(), removeGraphics,
                               missingProgress() + missingGraphics},
                      BadInput{"a file named arquivos", Program::Compressor, fullImage(), fileForFolder,
                               missingProgress() + missingGraphics}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// An image too small to hold the pointer table is refused before log.txt or arquivos is touched: what an
// earlier run wrote there stays as it was.
TEST(BadInput, ImageTooSmallForTheTableKeepsAnEarlierExtraction) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{0x8000}, std::size_t{0x8200}}) {
        SCOPED_TRACE(size);
        TempDir dir;
        writeFile(dir / "game.smc", Bytes(size, 0x00));
        const Bytes log = {'g', 'r', 'a', 'f', 'i', 'c', 'o', '\n'};
        writeFile(dir / "log.txt", log);
        fs::create_directory(dir / "arquivos");
        writeFile(graphicFile(dir.path(), 0), {'Q'});

        const RunResult result = runDescompressor({"-i", "game.smc"}, dir.path());
        EXPECT_EQ(result.out, textOut(descompressorBanner + badSize(size)));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(readFile(dir / "log.txt"), log);
        EXPECT_EQ(readFile(graphicFile(dir.path(), 0)), Bytes{'Q'});
        EXPECT_FALSE(fs::exists(graphicFile(dir.path(), 1)));
    }
}

// 70000 bytes are more than an entry's unpacked size can say, and more than the 64 KiB of a bank: the file is
// named for its length, packed like any other, and its block decodes back to it.
TEST(BadInput, GraphicOf70000BytesIsPackedLikeAnyOther) {
    TempDir dir;
    writeFile(dir / "game.smc", fullImage());
    writeGraphics(dir.path());
    Bytes big(70000);
    for (std::size_t k = 0; k < big.size(); ++k) {
        big[k] = static_cast<std::uint8_t>(k * k >> 5 ^ k >> 9);
    }
    writeFile(graphicFile(dir.path(), 100), big);

    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(
        result.out.find(textOut("Aviso: grafico_100.bin tem 70000 bytes, mas a tabela da rom diz 1 byte: o jogo l\xEA "
                                "s\xF3 1 byte.\n")),
        std::string::npos);
    ASSERT_GE(result.out.size(), textOut("Arquivos comprimidos com sucesso!\n").size());
    EXPECT_EQ(result.out.substr(result.out.size() - textOut("Arquivos comprimidos com sucesso!\n").size()),
              textOut("Arquivos comprimidos com sucesso!\n"));

    Rom rom;
    const std::string path = (dir / "game.smc").string();
    rom.setPath(path.c_str());
    ASSERT_EQ(rom.load(), 0);
    auto blockAddress = [&](int graphic) {
        rom.seek(store::entryAddress(graphic), AddressMode::HiRom);
        return rom.read24();
    };
    const std::uint32_t address = blockAddress(100);
    EXPECT_EQ(address, store::regionAddress + 2 * 100);
    const store::DecodedBlock block = store::decodeBlock(rom, address, static_cast<std::uint32_t>(big.size()));
    EXPECT_EQ(block.status, store::BlockStatus::Ok);
    EXPECT_EQ(block.output, big);
    EXPECT_EQ(blockAddress(101), address + block.compressedLength);
    const std::string progress = "posBuff: " + hex6(address + block.compressedLength) + "\n";
    EXPECT_NE(result.out.find(textOut(progress)), std::string::npos);
}

} // namespace

// compressor end to end: the real program in a temporary folder, on graphic files and images that the test lays out.
#include "encoder/encoder.h"
#include "hand_layout.h"
#include "inputs.h"
#include "plain_scan.h"
#include "programs.h"
#include "rom/image.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <set>
#include <span>
#include <string>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::PrintTo;

const std::string banner = compressorBanner;
const std::string usage = "Uso:\ncompressor.exe -o <rom>\n\n";
const std::string withHeader = "Rom com Header\n";
const std::string success = "Arquivos comprimidos com sucesso!\n";
const std::string overflow = "Compress\xE3o insuficiente.\n";
const std::string romMissing = "Rom n\xE3o encontrada."; // the one message without a line end
const std::string unreadable = "Erro de leitura\nErro de compress\xE3o: 1\n";
const std::string romTooSmall = "A rom \xE9 pequena demais para a regi\xE3o dos gr\xE1"
                                "ficos; nada foi gravado.\n";

std::string progressLine(std::uint32_t posBuff) {
    char line[32];
    std::snprintf(line, sizeof line, "posBuff: %06x\n", posBuff);
    return line;
}

// The progress lines of graphics 0 to count - 1, every file present, in the classic layout.
std::string progress(const Graphics& graphics, int count = store::graphicCount) {
    return progressOf(classicByHand(graphics), count);
}

// The notice that the classic layout does not fit, by `excess` bytes.
std::string classicDoesNotFit(std::uint64_t excess) {
    return "O arranjo cl\xE1ssico n\xE3o cabe na regi\xE3o: passaria " + std::to_string(excess) +
           (excess == 1 ? " byte" : " bytes") +
           " do fim. Tentando o arranjo compacto (blocos m\xEDnimos, e um s\xF3 bloco para arquivos iguais).\n";
}

// The lines of the compact layout for graphics 0 to count - 1.
std::string compactProgress(const Graphics& graphics, int count = store::graphicCount) {
    return progressOf(compactByHand(graphics), count);
}

// What compressor says after writing the compact layout.
std::string compactSummary(const HandLayout& compact) {
    char summary[128];
    std::snprintf(summary, sizeof summary,
                  "Gravado no arranjo compacto: os gr\xE1"
                  "ficos terminam em %06x e sobram %u bytes da regi\xE3o.\n",
                  compact.end(), static_cast<unsigned>(0xA6400 - compact.needed));
    return summary;
}

// Small graphics of many kinds: a hand-checked block first, empty and one-byte files, runs, repeats, ramps.
Graphics variedGraphics() {
    Graphics graphics(store::graphicCount);
    graphics[0] = {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C'}; // block 10 41 42 43 24 03
    graphics[1] = {'A'};                                                        // block 00 41
    // graphics[3] and graphics[4] stay empty: empty blocks, posBuff does not move
    for (std::size_t i = 5; i < graphics.size(); ++i) {
        Bytes& bytes = graphics[i];
        bytes.resize(i * 53 % 300 + 2);
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            switch (i % 4) {
            case 0: // runs of 13
                bytes[k] = static_cast<std::uint8_t>(k / 13 * 7 + i);
                break;
            case 1: // a repeating 5-byte pattern
                bytes[k] = static_cast<std::uint8_t>(k % 5 * 40 + i);
                break;
            case 2: // little repetition
                bytes[k] = static_cast<std::uint8_t>(i * 31 + k * k);
                break;
            default: // ramp
                bytes[k] = static_cast<std::uint8_t>(k + i);
                break;
            }
        }
    }
    graphics[2] = Bytes(0x10000 - 1, 0x00); // the largest unpacked size
    for (std::size_t k = 0; k < graphics[2].size(); k += 97) {
        graphics[2][k] = static_cast<std::uint8_t>(k >> 4);
    }
    return graphics;
}

std::uint32_t headerOffset(bool header) {
    return header ? rom::copierHeaderSize : 0;
}

// What compressor makes of `image` from `graphics`: the block addresses in the table, the blocks back to back
// from the region's start, 0xFF to the region's end; every other byte, the unpacked sizes included, as it was.
Bytes packed(Bytes image, bool header, const Graphics& graphics) {
    return withLayout(std::move(image), header, classicByHand(graphics));
}

// An image as compressor would have written it for `graphics`, around a table whose unpacked sizes are the
// graphics' lengths; 0xEE elsewhere.
Bytes sampleImage(bool header, const Graphics& graphics) {
    return packed(tableFor(graphics, header).bytes(), header, graphics);
}

// Where two images first differ: a readable failure instead of megabytes of bytes.
std::string difference(const Bytes& actual, const Bytes& expected) {
    if (actual.size() != expected.size()) {
        return "size " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size());
    }
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (at.first == actual.end()) {
        return "";
    }
    char text[96];
    std::snprintf(text, sizeof text, "first difference at file offset 0x%zx: %02x, expected %02x",
                  static_cast<std::size_t>(at.first - actual.begin()), *at.first, *at.second);
    return text;
}

std::uint32_t read24(const Bytes& image, std::uint32_t offset) {
    return store::blockAddressAt(image.data() + offset);
}

// --- Round trips ------------------------------------------------------------------------------------------

class RoundTrip : public ::testing::TestWithParam<bool> {};

// Extract, put back unchanged, extract again: the same files, the same log and, since the image was laid out
// as compressor lays it, the same image. Then a translator's edit of the same length comes back out as edited.
TEST_P(RoundTrip, UnchangedFilesGiveTheSameImageAndEditsComeBack) {
    const bool header = GetParam();
    TempDir dir;
    const Graphics graphics = variedGraphics();
    const Bytes image = sampleImage(header, graphics);
    writeFile(dir / "game.smc", image);

    ASSERT_EQ(runDescompressor({"-i", "game.smc"}, dir.path()).exitCode, 0);
    ASSERT_EQ(readGraphics(dir.path()), graphics);
    const std::string log = readText(dir / "log.txt");

    const RunResult packing = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(packing.out, textOut(banner + progress(graphics) + (header ? withHeader : "") + success));
    EXPECT_EQ(packing.exitCode, 0);
    EXPECT_EQ(difference(readFile(dir / "game.smc"), image), "");

    ASSERT_EQ(runDescompressor({"-i", "game.smc"}, dir.path()).exitCode, 0);
    EXPECT_EQ(readGraphics(dir.path()), graphics);
    EXPECT_EQ(readText(dir / "log.txt"), log);

    // Edits of the same length: the blocks of the edited graphics change length, so every later graphic moves.
    Graphics edited = graphics;
    for (std::size_t i : {std::size_t{0}, std::size_t{6}, std::size_t{100}}) {
        for (std::size_t k = 0; k < edited[i].size(); ++k) {
            edited[i][k] = static_cast<std::uint8_t>(k * 7 % 251);
        }
    }
    writeGraphics(dir.path(), edited);
    ASSERT_EQ(runCompressor({"-o", "game.smc"}, dir.path()).exitCode, 0);
    EXPECT_EQ(difference(readFile(dir / "game.smc"), packed(image, header, edited)), "");
    ASSERT_EQ(runDescompressor({"-i", "game.smc"}, dir.path()).exitCode, 0);
    EXPECT_EQ(readGraphics(dir.path()), edited);
}

INSTANTIATE_TEST_SUITE_P(Compressor, RoundTrip, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "WithCopierHeader" : "WithoutCopierHeader"; });

#ifdef MAKESAMPLE_PROGRAM
// The sample image of the demo: compressor gives it back byte for byte from the files descompressor takes out.
TEST(Compressor, SampleImageSurvivesTheRoundTrip) {
    struct Variant {
        const char* what;
        bool header;
        bool full; // graphics that only the compact layout fits
    };
    for (const Variant v : {Variant{"without copier header", false, false}, Variant{"with copier header", true, false},
                            Variant{"full, in the compact layout", false, true}}) {
        SCOPED_TRACE(v.what);
        TempDir dir;
        const std::string command = std::string("'") + MAKESAMPLE_PROGRAM + "' '" + (dir / "sample.sfc").string() +
                                    "'" + (v.header ? " --header" : "") + (v.full ? " --full" : "");
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Bytes sample = readFile(dir / "sample.sfc");
        ASSERT_EQ(sample.size(), 0x400000u + headerOffset(v.header));

        ASSERT_EQ(runDescompressor({"-i", "sample.sfc"}, dir.path()).exitCode, 0);
        const Graphics graphics = readGraphics(dir.path());
        const std::string log = readText(dir / "log.txt");

        // The sample's header checksum holds, and holds again for the same graphics.
        const auto checksum = static_cast<std::uint16_t>(std::accumulate(
            sample.begin() + static_cast<std::ptrdiff_t>(headerOffset(v.header)), sample.end(), std::uint32_t{0}));
        char checksumLine[64];
        std::snprintf(checksumLine, sizeof checksumLine,
                      "Checksum do cabe\xE7"
                      "alho atualizado: %04x.\n",
                      checksum);

        const RunResult packing = runCompressor({"-o", "sample.sfc"}, dir.path());
        const HandLayout classic = classicByHand(graphics);
        std::string expected = banner + progressOf(classic) + (v.header ? withHeader : "") + checksumLine + success;
        if (v.full) {
            ASSERT_FALSE(classic.fits());
            const HandLayout compact = compactByHand(graphics);
            expected = banner + classicDoesNotFit(classic.needed - store::regionSize) + progressOf(compact) +
                       compactSummary(compact) + checksumLine + success;
        }
        EXPECT_EQ(packing.out, textOut(expected));
        EXPECT_EQ(packing.exitCode, 0);
        EXPECT_EQ(difference(readFile(dir / "sample.sfc"), sample), "");
        ASSERT_EQ(runDescompressor({"-i", "sample.sfc"}, dir.path()).exitCode, 0);
        EXPECT_EQ(readGraphics(dir.path()), graphics);
        EXPECT_EQ(readText(dir / "log.txt"), log);
    }
}
#endif

// --- Layout -----------------------------------------------------------------------------------------------

class Layout : public ::testing::TestWithParam<bool> {};

// Graphic files unrelated to the blocks the image held: the table gets the new block addresses and keeps its
// unpacked sizes, the region gets the blocks and 0xFF over whatever stood there, nothing else changes. Two
// files whose lengths differ from their entries are named, and packed all the same.
TEST_P(Layout, AddressesAndRegionAreWrittenAtTheirFileOffsets) {
    const bool header = GetParam();
    TempDir dir;
    const Graphics graphics = variedGraphics();
    ImageBuilder builder = tableFor(graphics, header);
    builder.entry(6, 0xC12345, static_cast<std::uint16_t>(graphics[6].size() - 1));     // the file is 1 byte longer
    builder.entry(183, 0xC12345, static_cast<std::uint16_t>(graphics[183].size() + 1)); // 1 byte shorter
    const Bytes before = builder.bytes();
    writeFile(dir / "game.smc", before);
    writeGraphics(dir.path(), graphics);

    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    const std::string warnings = "Aviso: grafico_006.bin tem " + std::to_string(graphics[6].size()) +
                                 " bytes, mas a tabela da rom diz " + std::to_string(graphics[6].size() - 1) +
                                 " bytes: o jogo l\xEA s\xF3 " + std::to_string(graphics[6].size() - 1) +
                                 " bytes.\nAviso: grafico_183.bin tem " + std::to_string(graphics[183].size()) +
                                 " bytes, mas a tabela da rom diz " + std::to_string(graphics[183].size() + 1) +
                                 " bytes: o jogo l\xEA " + std::to_string(graphics[183].size() + 1) +
                                 " bytes e passa do fim do bloco, mostrando lixo.\n";
    EXPECT_EQ(result.out, textOut(banner + progress(graphics) + (header ? withHeader : "") + warnings + success));
    EXPECT_EQ(result.exitCode, 0);
    const Bytes after = readFile(dir / "game.smc");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(difference(after, packed(before, header, graphics)), "");

    // The same, spelled out in file offsets.
    const std::uint32_t table = header ? 0xEB93 : 0xE993;
    EXPECT_EQ(Bytes(after.begin() + table, after.begin() + table + 5), (Bytes{0x00, 0x27, 0xCE, 12, 0}));
    EXPECT_EQ(read24(after, table + 5), 0xCE2706u);                  // graphic 0's block is 6 bytes
    EXPECT_EQ(read24(after, table + 10), 0xCE2708u);                 // graphic 1's is 2
    EXPECT_EQ(read24(after, table + 15), read24(after, table + 20)); // graphics 3 and 4 are empty
    EXPECT_EQ(read24(after, table + 20), read24(after, table + 25));
    EXPECT_EQ(result.out.find(textOut("posBuff: ce2706\nposBuff: ce2708\n")), textOut(banner).size());
    // The unpacked sizes stay as they were, those that differ from their files too.
    EXPECT_EQ(after[table + 5 * 6 + 3] | after[table + 5 * 6 + 4] << 8, static_cast<int>(graphics[6].size() - 1));
    EXPECT_EQ(after[table + 5 * 183 + 3] | after[table + 5 * 183 + 4] << 8, static_cast<int>(graphics[183].size() + 1));
    const std::uint32_t region = header ? 0xE2900 : 0xE2700;
    EXPECT_EQ(Bytes(after.begin() + region, after.begin() + region + 8),
              (Bytes{0x10, 'A', 'B', 'C', 0x24, 0x03, 0x00, 'A'}));
    EXPECT_EQ(after[region + 0xA6400 - 1], 0xFF);
    EXPECT_EQ(after[region + 0xA6400], 0xEE);
    EXPECT_EQ(after[region - 1], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Compressor, Layout, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "WithCopierHeader" : "WithoutCopierHeader"; });

// --- Command lines ----------------------------------------------------------------------------------------

struct CommandLine {
    const char* what;
    std::vector<std::string> args;
};

class RefusedCommandLines : public ::testing::TestWithParam<CommandLine> {};

TEST_P(RefusedCommandLines, GiveTheUsageTextAndTouchNothing) {
    TempDir dir;
    const Bytes image = ImageBuilder(0x400000, false, 0xEE).bytes();
    writeFile(dir / "game.smc", image);
    writeGraphics(dir.path(), variedGraphics());

    const RunResult result = runCompressor(GetParam().args, dir.path());
    EXPECT_EQ(result.out, textOut(banner + usage));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(difference(readFile(dir / "game.smc"), image), "");
}

INSTANTIATE_TEST_SUITE_P(Compressor, RefusedCommandLines,
                         ::testing::Values(CommandLine{"no arguments", {}}, CommandLine{"-o alone", {"-o"}},
                                           CommandLine{"three arguments", {"-o", "game.smc", "extra"}},
                                           CommandLine{"two arguments without -o", {"game.smc", "game.smc"}},
                                           CommandLine{"-o as the last argument", {"game.smc", "-o"}},
                                           CommandLine{"-O is not -o", {"-O", "game.smc"}},
                                           CommandLine{"-i is not -o", {"-i", "game.smc"}}),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

class AcceptedCommandLines : public ::testing::TestWithParam<CommandLine> {};

TEST_P(AcceptedCommandLines, PackIntoTheNamedImage) {
    TempDir dir;
    const Graphics graphics = variedGraphics();
    const Bytes image = tableFor(graphics).bytes();
    const fs::path target = dir / GetParam().args[1];
    fs::create_directories(target.parent_path());
    writeFile(target, image);
    writeGraphics(dir.path(), graphics);

    const RunResult result = runCompressor(GetParam().args, dir.path());
    EXPECT_EQ(result.out, textOut(banner + progress(graphics) + success));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(difference(readFile(target), packed(image, false, graphics)), "");
}

INSTANTIATE_TEST_SUITE_P(Compressor, AcceptedCommandLines,
                         ::testing::Values(CommandLine{"-o", {"-o", "game.smc"}},
                                           CommandLine{"a word that begins with -o", {"-output", "game.smc"}},
                                           CommandLine{
                                               "a path of 207 characters",
                                               {"-o", std::string(100, 'd') + "/" + std::string(100, 'g') + ".smc"}}),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

// --- The region's capacity ------------------------------------------------------------------------------

// B(256, 2): every pair of bytes once, so no stretch of it repeats a pair and it encodes as literals alone.
const Bytes& deBruijn() {
    static const Bytes sequence = [] {
        Bytes s;
        for (int a = 0; a < 256; ++a) {
            s.push_back(static_cast<std::uint8_t>(a));
            for (int b = a + 1; b < 256; ++b) {
                s.push_back(static_cast<std::uint8_t>(a));
                s.push_back(static_cast<std::uint8_t>(b));
            }
        }
        return s;
    }();
    return sequence;
}

// Graphics whose blocks are all literals, N + ceil(N / 8) bytes each: 183 of 3288 bytes (3699) and a last
// one of 3593 (4043) fill the region to exactly 680960 bytes; `extra` bytes more on the last one overflow it.
Graphics fullRegion(std::size_t extra) {
    Graphics graphics;
    for (int i = 0; i < store::graphicCount; ++i) {
        const std::size_t length = i == store::graphicCount - 1 ? 3593 + extra : 3288;
        const auto start = deBruijn().begin() + static_cast<std::ptrdiff_t>(i * 331 % 60000);
        graphics.emplace_back(start, start + static_cast<std::ptrdiff_t>(length));
    }
    return graphics;
}

TEST(Compressor, RegionFilledToTheLastByteIsAccepted) {
    const Graphics graphics = fullRegion(0);
    std::size_t total = 0;
    for (const Bytes& graphic : graphics) {
        const std::size_t length = encodeBlock(graphic).size();
        ASSERT_EQ(length, graphic.size() + (graphic.size() + 7) / 8) << "not all literals";
        total += length;
    }
    ASSERT_EQ(total, store::regionSize);

    TempDir dir;
    const Bytes image = tableFor(graphics).bytes();
    writeFile(dir / "game.smc", image);
    writeGraphics(dir.path(), graphics);
    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(result.out, textOut(banner + progress(graphics) + success));
    EXPECT_NE(result.out.find(textOut("posBuff: d88b00\n" + success)), std::string::npos);
    EXPECT_EQ(result.exitCode, 0);
    const Bytes after = readFile(dir / "game.smc");
    EXPECT_EQ(difference(after, packed(image, false, graphics)), "");
    // The last block ends on the region's last byte with the last graphic's last byte, a literal.
    EXPECT_EQ(after[store::regionOffset + store::regionSize - 1], graphics.back().back());
}

// Literal blocks cannot be made smaller: when they overflow, the compact layout overflows as much, and the
// image is never opened.
TEST(Compressor, OneByteMoreThanTheRegionEvenCompactlyIsRefusedBeforeTheImageIsOpened) {
    const Graphics graphics = fullRegion(1);
    TempDir dir;
    const Bytes image = tableFor(graphics).bytes();
    writeFile(dir / "game.smc", image);
    writeGraphics(dir.path(), graphics);
    const std::string expected = banner + classicDoesNotFit(1) + compactProgress(graphics, store::graphicCount - 1) +
                                 overflow +
                                 "Nem no arranjo compacto os gr\xE1"
                                 "ficos cabem: passariam 1 byte do fim da regi\xE3o.\n";

    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(result.out, textOut(expected));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(difference(readFile(dir / "game.smc"), image), "");

    // The image is never opened, so a missing one is not what gets reported.
    const RunResult noImage = runCompressor({"-o", "missing.smc"}, dir.path());
    EXPECT_EQ(noImage.out, textOut(expected));
    EXPECT_EQ(noImage.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "missing.smc"));
}

// Graphics whose classic layout overflows the region by a byte or two while the compact one fits: tile sheets,
// dense 2-bit noise and glyphs, graphic 40 a copy of graphic 10, and a last graphic of literals sized to make
// the classic layout overflow.
Graphics overflowingByALittle() {
    Graphics graphics(store::graphicCount);
    for (std::size_t i = 0; i + 1 < graphics.size(); ++i) {
        const auto seed = static_cast<std::uint32_t>(i);
        graphics[i] = i % 3 == 0   ? samples::tileLike(16384, seed)
                      : i % 3 == 1 ? samples::randomBytes(4096, seed, 4)
                                   : samples::fontLike(8192, seed);
    }
    graphics[40] = graphics[10];
    std::uint64_t classic = 0;
    for (std::size_t i = 0; i + 1 < graphics.size(); ++i) {
        classic += encodeBlock(graphics[i]).size();
    }
    // The fewest literals that overflow: a slice of the sequence without a repeated pair takes n + ceil(n / 8).
    std::size_t n = 0;
    while (classic + n + (n + 7) / 8 <= store::regionSize) {
        ++n;
    }
    graphics.back().assign(deBruijn().begin(), deBruijn().begin() + static_cast<std::ptrdiff_t>(n));
    return graphics;
}

class CompactLayout : public ::testing::TestWithParam<bool> {};

// The classic layout does not fit, the compact one does: it is written, the image extracts to exactly the
// files, the twins share one block, and nothing but the table's block addresses and the region changes.
TEST_P(CompactLayout, IsWrittenWhenTheClassicOneDoesNotFit) {
    const bool header = GetParam();
    const Graphics graphics = overflowingByALittle();
    const HandLayout classic = classicByHand(graphics);
    const HandLayout compact = compactByHand(graphics);
    ASSERT_FALSE(classic.fits());
    ASSERT_LE(classic.needed, store::regionSize + 2);
    ASSERT_TRUE(compact.fits());

    TempDir dir;
    const Bytes before = tableFor(graphics, header).bytes();
    writeFile(dir / "game.smc", before);
    writeGraphics(dir.path(), graphics);
    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(result.out, textOut(banner + classicDoesNotFit(classic.needed - store::regionSize) + progressOf(compact) +
                                  (header ? withHeader : "") + compactSummary(compact) + success));
    EXPECT_EQ(result.exitCode, 0);

    const Bytes after = readFile(dir / "game.smc");
    ASSERT_EQ(after.size(), before.size());
    const std::uint32_t table = headerOffset(header) + store::tableOffset;
    const std::uint32_t region = headerOffset(header) + store::regionOffset;
    for (std::size_t at = 0; at < after.size(); ++at) {
        const bool addressField = at >= table && at < table + store::entrySize * store::graphicCount &&
                                  (at - table) % store::entrySize < store::blockAddressSize;
        const bool inRegion = at >= region && at < region + store::regionSize;
        if (!addressField && !inRegion && after[at] != before[at]) {
            ADD_FAILURE() << "byte at file offset " << at << " changed";
            break;
        }
    }
    EXPECT_EQ(read24(after, table + 5 * 40), read24(after, table + 5 * 10));
    EXPECT_NE(read24(after, table + 5 * 41), read24(after, table + 5 * 40));

    fs::remove_all(dir / "arquivos");
    ASSERT_EQ(runDescompressor({"-i", "game.smc"}, dir.path()).exitCode, 0);
    EXPECT_TRUE(readGraphics(dir.path()) == graphics);
}

INSTANTIATE_TEST_SUITE_P(Compressor, CompactLayout, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "WithCopierHeader" : "WithoutCopierHeader"; });

// --- Failures -----------------------------------------------------------------------------------------------

TEST(Compressor, MissingImageIsReportedAfterEveryGraphicIsPacked) {
    TempDir dir;
    const Graphics graphics = variedGraphics();
    writeGraphics(dir.path(), graphics);
    const RunResult result = runCompressor({"-o", "missing.smc"}, dir.path());
    EXPECT_EQ(result.out, textOut(banner + progress(graphics)) + romMissing);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "missing.smc"));
}

struct Unreadable {
    const char* what;
    std::set<int> missing; // graphic files that are not there
    std::set<int> folders; // graphic files that are folders
    std::string named;     // how the last message names them
};

class UnreadableGraphics : public ::testing::TestWithParam<Unreadable> {};

// Every unreadable file is named in turn with an empty block and its progress line; then nothing is written.
TEST_P(UnreadableGraphics, AreAllReportedAndTheImageStaysAsItWas) {
    const Unreadable& c = GetParam();
    TempDir dir;
    const Bytes image = ImageBuilder(0x400000, true, 0xEE).bytes();
    writeFile(dir / "game.smc", image);
    const Graphics graphics = variedGraphics();
    writeGraphics(dir.path(), graphics);
    std::string expected = banner;
    std::uint32_t posBuff = store::regionAddress;
    for (int i = 0; i < store::graphicCount; ++i) {
        const fs::path file = graphicFile(dir.path(), i);
        if (c.missing.count(i) || c.folders.count(i)) {
            fs::remove(file);
            if (c.folders.count(i)) {
                fs::create_directory(file);
            }
            expected += unreadable;
        } else {
            posBuff += static_cast<std::uint32_t>(plain::encodeBlock(graphics[static_cast<std::size_t>(i)]).size());
        }
        expected += progressLine(posBuff);
    }
    expected += "Nada foi gravado na rom: faltam arquivos de gr\xE1"
                "ficos: " +
                c.named + ".\n";

    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(result.out, textOut(expected));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(difference(readFile(dir / "game.smc"), image), "");
}

std::set<int> everyGraphic() {
    std::set<int> all;
    for (int i = 0; i < store::graphicCount; ++i) {
        all.insert(i);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Compressor, UnreadableGraphics,
    ::testing::Values(Unreadable{"graphic 0 missing", {0}, {}, "grafico_000.bin"},
                      Unreadable{"graphics 7 and 183 missing", {7, 183}, {}, "grafico_007.bin, grafico_183.bin"},
                      Unreadable{"graphic 9 is a folder and 10 missing", {10}, {9}, "grafico_009.bin, grafico_010.bin"},
                      Unreadable{"ten missing: all named",
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 11},
                                 {},
                                 "grafico_001.bin, grafico_002.bin, grafico_003.bin, "
                                 "grafico_004.bin, grafico_005.bin, grafico_006.bin, "
                                 "grafico_007.bin, grafico_008.bin, grafico_009.bin, "
                                 "grafico_011.bin"},
                      Unreadable{"no graphic file at all: the first ten named",
                                 everyGraphic(),
                                 {},
                                 "grafico_000.bin, grafico_001.bin, grafico_002.bin, "
                                 "grafico_003.bin, grafico_004.bin, grafico_005.bin, "
                                 "grafico_006.bin, grafico_007.bin, grafico_008.bin, "
                                 "grafico_009.bin e mais 174"}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

struct SmallImage {
    const char* what;
    std::uint32_t size; // of the whole file
    bool refused;
};

class SmallImages : public ::testing::TestWithParam<SmallImage> {};

// The region must lie wholly inside the file: writing past its end would grow it into something else.
TEST_P(SmallImages, AreRefusedUnlessTheRegionFits) {
    const SmallImage& c = GetParam();
    TempDir dir;
    const Graphics graphics = variedGraphics();
    const bool header = c.size % 0x8000 != 0;
    const Bytes image = tableFor(graphics, header, c.size - (header ? 512 : 0)).bytes();
    writeFile(dir / "game.smc", image);
    writeGraphics(dir.path(), graphics);

    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(result.out,
              textOut(banner + progress(graphics) + (header ? withHeader : "") + (c.refused ? romTooSmall : success)));
    EXPECT_EQ(result.exitCode, c.refused ? 1 : 0);
    EXPECT_EQ(difference(readFile(dir / "game.smc"), c.refused ? image : packed(image, header, graphics)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Compressor, SmallImages,
    ::testing::Values(SmallImage{"0x188000 bytes, no header, the region's last 0xB00 bytes missing", 0x188000, true},
                      SmallImage{"0x188200 bytes with header, the region's last 0xB00 bytes missing", 0x188200, true},
                      SmallImage{"0x190000 bytes, no header", 0x190000, false},
                      SmallImage{"0x190200 bytes with header", 0x190200, false}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

} // namespace

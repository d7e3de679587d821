// compressor and the header checksum: a true one is made true again for the new image, any other left as it is.
#include "hand_layout.h"
#include "programs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>

using namespace testing_support;

namespace {

using testing_support::PrintTo;

constexpr std::uint32_t MiB = 0x100000;
constexpr std::size_t complementAt = 0xFFDC; // ROM offsets of the header's pair, 16 bits little-endian each
constexpr std::size_t checksumAt = 0xFFDE;

// Small graphics of a few kinds.
Graphics someGraphics() {
    Graphics graphics(184);
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        graphics[i].resize(i * 37 % 300 + 1);
        for (std::size_t k = 0; k < graphics[i].size(); ++k) {
            graphics[i][k] = static_cast<std::uint8_t>(i % 2 ? k / 5 + i : k * 3 % 11);
        }
    }
    return graphics;
}

void put16(Bytes& image, std::size_t at, std::uint32_t value) {
    image[at] = static_cast<std::uint8_t>(value);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t sumOf(const Bytes& image, std::size_t from, std::size_t to) {
    return std::accumulate(image.begin() + static_cast<std::ptrdiff_t>(from),
                           image.begin() + static_cast<std::ptrdiff_t>(to), std::uint32_t{0});
}

// The true checksum of an image of 4 MiB or 3 MiB of cartridge data after `shift` bytes of copier header, written
// out for those two sizes: a 3 MiB cartridge's last MiB counts twice, as if mirrored up to 4 MiB. The pair's own
// four bytes are taken as those of any true pair, which always sum to 2 * 0xFF.
std::uint16_t trueChecksum(Bytes image, std::size_t shift) {
    put16(image, shift + checksumAt, 0x0000);
    put16(image, shift + complementAt, 0xFFFF);
    const std::size_t size = image.size() - shift;
    const std::uint32_t sum =
        size == 3 * MiB ? sumOf(image, shift, shift + 2 * MiB) + 2 * sumOf(image, shift + 2 * MiB, image.size())
                        : sumOf(image, shift, image.size());
    return static_cast<std::uint16_t>(sum);
}

std::string updated(std::uint16_t checksum) {
    char line[64];
    std::snprintf(line, sizeof line,
                  "Checksum do cabe\xE7"
                  "alho atualizado: %04x.\n",
                  checksum);
    return line;
}

enum class Pair { True, WrongSum, WrongComplement };

struct Case {
    const char* what;
    bool header;
    std::uint32_t size; // cartridge data
    Pair pair;
};

class HeaderChecksum : public ::testing::TestWithParam<Case> {};

// The new image equals the old one outside the table's block addresses, the region and, when the old pair held,
// the pair, which holds again for the new image; a pair that did not hold stays as it was, and nothing is said.
TEST_P(HeaderChecksum, IsMadeTrueAgainOnlyWhenItWasTrue) {
    const Case& c = GetParam();
    const std::size_t shift = c.header ? 512 : 0;
    const Graphics graphics = someGraphics();
    Bytes before = tableFor(graphics, c.header, c.size).bytes();
    const std::uint16_t sum = trueChecksum(before, shift);
    put16(before, shift + checksumAt, c.pair == Pair::WrongSum ? sum ^ 0x0100 : sum);
    put16(before, shift + complementAt, c.pair == Pair::WrongComplement ? sum : sum ^ 0xFFFF);

    Bytes expected = withLayout(before, c.header, classicByHand(graphics));
    std::string message;
    if (c.pair == Pair::True) {
        const std::uint16_t checksum = trueChecksum(expected, shift);
        put16(expected, shift + checksumAt, checksum);
        put16(expected, shift + complementAt, checksum ^ 0xFFFF);
        message = updated(checksum);
        ASSERT_NE(checksum, sum) << "the fixture must change the sum";
    }

    TempDir dir;
    writeFile(dir / "game.smc", before);
    writeGraphics(dir.path(), graphics);
    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
    EXPECT_EQ(result.out,
              textOut(compressorBanner + progressOf(classicByHand(graphics)) + (c.header ? "Rom com Header\n" : "") +
                      message + "Arquivos comprimidos com sucesso!\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(readFile(dir / "game.smc") == expected);
}

INSTANTIATE_TEST_SUITE_P(Compressor, HeaderChecksum,
                         ::testing::Values(Case{"a true sum", false, 4 * MiB, Pair::True},
                                           Case{"a true sum behind a copier header", true, 4 * MiB, Pair::True},
                                           Case{"a true sum of 3 MiB, mirrored to 4", false, 3 * MiB, Pair::True},
                                           Case{"a wrong sum", false, 4 * MiB, Pair::WrongSum},
                                           Case{"a complement that does not match", false, 4 * MiB,
                                                Pair::WrongComplement},
                                           Case{"a wrong sum behind a copier header", true, 4 * MiB, Pair::WrongSum}),
                         [](const auto& test) { return caseName(test.param.what); });

} // namespace

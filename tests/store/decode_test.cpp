// decodeBlock: the block format's worked examples, and blocks that must stop the decoder.
#include "rom/image.h"
#include "rom/rom.h"
#include "store/format.h"
#include "store/rom_block.h"
#include "store/store.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using testing_support::PrintTo;

// Where the tests place their blocks, and the image size around them.
constexpr std::uint32_t blockAt = 0xC00100;
constexpr std::uint32_t imageSize = 0x200;

// A Rom holding `imageSize` bytes of 0xEE (plus a copier header when asked), with `block` at `blockAt`.
void place(Rom& rom, const Bytes& block, bool header = false, std::uint32_t at = blockAt) {
    ImageBuilder image(imageSize, header, 0xEE);
    if (!block.empty()) {
        image.put(at, block);
    }
    holdImage(rom, image.bytes(), header);
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct Example {
    const char* what;
    Bytes block;
    std::uint32_t unpackedSize;
    Bytes output;
    std::uint32_t compressedLength;
};

class Examples : public ::testing::TestWithParam<Example> {};

TEST_P(Examples, DecodeToTheirOutput) {
    const Example& e = GetParam();
    for (const bool header : {false, true}) {
        Rom rom;
        place(rom, e.block, header);
        const store::DecodedBlock decoded = store::decodeBlock(rom, blockAt, e.unpackedSize);
        EXPECT_EQ(decoded.status, store::BlockStatus::Ok);
        EXPECT_EQ(decoded.output, e.output);
        EXPECT_EQ(decoded.compressedLength, e.compressedLength);
        // The position lies one past the last byte read: nothing after the last item was looked at.
        EXPECT_EQ(rom.tell(AddressMode::RomOffset), blockAt - 0xC00000 + e.compressedLength);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BlockFormat, Examples,
    ::testing::Values(
        Example{"eight literals, a second flag byte, one more literal",
                {0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x00, 'I', /* never read: */ 'J'},
                9,
                text("ABCDEFGHI"),
                11},
        Example{"literal A, then length 7 distance 1", {0x40, 'A', 0x1C, 0x01}, 8, text("AAAAAAAA"), 4},
        Example{"literals AB, then length 4 distance 2", {0x20, 'A', 'B', 0x10, 0x02}, 6, text("ABABAB"), 5},
        Example{"ABC, length 6 distance 3, D", {0x10, 'A', 'B', 'C', 0x18, 0x03, 'D'}, 10, text("ABCABCABCD"), 7},
        Example{"seven literals, then length 3 distance 7 ends a full group",
                {0x01, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 0x0C, 0x07},
                10,
                text("ABCDEFGABC"),
                10},
        Example{"a back-reference of length 0 adds nothing", {0x40, 'A', 0x00, 0x01, 'B'}, 2, text("AB"), 5},
        Example{"length 0 with distance 0 is no fault either", {0x40, 'A', 0x00, 0x00, 'B'}, 2, text("AB"), 5},
        Example{
            "a last back-reference past the unpacked size is cut there", {0x40, 'A', 0x18, 0x01}, 5, text("AAAAA"), 4},
        Example{"unpacked size 0 reads nothing", {0x00, 'A'}, 0, {}, 0}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

TEST(BlockFormat, FarDistanceReachesBackAcrossTheWindow) {
    // 1023 literals, then length 5 distance 1023: a copy of the first five bytes.
    Bytes block;
    Bytes expected;
    for (int i = 0; i < 1023; ++i) {
        if (i % 8 == 0) {
            block.push_back(0x00);
        }
        block.push_back(static_cast<std::uint8_t>(i * 7));
        expected.push_back(static_cast<std::uint8_t>(i * 7));
    }
    // 1023 = 127 full groups and 7 items: the reference is the 8th item of the last group.
    block[127 * 9] = 0x01;
    block.push_back(store::referenceFirstByte(5, 1023));
    block.push_back(store::referenceSecondByte(1023));
    expected.insert(expected.end(), expected.begin(), expected.begin() + 5);

    Rom rom;
    holdImage(rom, ImageBuilder(0x2000).put(0xC00100, block).bytes());
    const store::DecodedBlock decoded = store::decodeBlock(rom, 0xC00100, static_cast<std::uint32_t>(expected.size()));
    EXPECT_EQ(decoded.status, store::BlockStatus::Ok);
    EXPECT_EQ(decoded.output, expected);
    EXPECT_EQ(decoded.compressedLength, block.size());
}

struct Malformed {
    const char* what;
    Bytes block;
    std::uint32_t at;
    std::uint32_t unpackedSize;
    store::BlockStatus status;
    Bytes output;                   // what the items before the fault produced
    std::uint32_t compressedLength; // the bytes read up to the fault
    bool header = false;            // the image has a copier header
};

class MalformedBlocks : public ::testing::TestWithParam<Malformed> {};

// The decoder stops at the faulty item with what came before it, and its position is one past the last byte
// it read: nothing outside the image, and nothing after the fault, is looked at.
TEST_P(MalformedBlocks, StopAtTheFaultWithoutReadingOutside) {
    const Malformed& m = GetParam();
    Rom rom;
    place(rom, m.block, m.header, m.at);
    const store::DecodedBlock decoded = store::decodeBlock(rom, m.at, m.unpackedSize);
    EXPECT_EQ(decoded.status, m.status);
    EXPECT_EQ(decoded.output, m.output);
    EXPECT_EQ(decoded.compressedLength, m.compressedLength);
    // An address below the HiROM banks names no byte: the position is outside every image.
    const std::uint32_t start =
        m.at >= rom::hiRomMirrorBase ? (m.header ? 512 : 0) + rom::hiRomToOffset(m.at) : Rom::outside;
    EXPECT_EQ(rom.pos, start + m.compressedLength);
}

constexpr std::uint32_t imageEnd = 0xC00000 + imageSize;
constexpr auto referenceBeforeStart = store::BlockStatus::ReferenceBeforeStart;
constexpr auto pastImageEnd = store::BlockStatus::PastImageEnd;

INSTANTIATE_TEST_SUITE_P(
    Decoder, MalformedBlocks,
    ::testing::Values(
        Malformed{"distance 0 with a length",
                  {0x40, 'A', 0x08, 0x00}, // literal A, then length 2 distance 0
                  blockAt,
                  100,
                  referenceBeforeStart,
                  text("A"),
                  4},
        Malformed{"distance beyond the produced bytes",
                  {0x40, 'A', 0x08, 0x02}, // literal A, then length 2 distance 2
                  blockAt,
                  100,
                  referenceBeforeStart,
                  text("A"),
                  4},
        Malformed{"a back-reference as the first item",
                  {0x80, 0x08, 0x01}, // length 2 distance 1 with nothing produced
                  blockAt,
                  100,
                  referenceBeforeStart,
                  {},
                  3},
        Malformed{"literals up to the image's last byte",
                  {0x00, 'A', 'B'}, // then the image ends before a third literal
                  imageEnd - 3,
                  100,
                  pastImageEnd,
                  text("AB"),
                  3},
        Malformed{"a back-reference cut by the image's end",
                  {0x40, 'A', 0x08}, // the reference's second byte lies past the image
                  imageEnd - 3,
                  100,
                  pastImageEnd,
                  text("A"),
                  2},
        Malformed{"a flag byte at the image's last byte", {0x00}, imageEnd - 1, 100, pastImageEnd, {}, 1},
        Malformed{"a block address beyond the image", {}, 0xC10000, 100, pastImageEnd, {}, 0},
        Malformed{"a block address below the HiROM banks", {}, 0x001234, 100, pastImageEnd, {}, 0},
        // Bank 0x7F is 512 bytes below bank 0x80: with a copier header, the header's bytes must not be read.
        Malformed{"a block address in bank 7F with a copier header", {}, 0x7FFE00, 100, pastImageEnd, {}, 0, true}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

} // namespace

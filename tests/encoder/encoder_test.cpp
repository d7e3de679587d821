// encodeBlock: the block layout's examples, and the same blocks as the plain scan on many kinds of input.
#include "encoder/encoder.h"
#include "encoder/match.h"
#include "encoder/tables.h"
#include "inputs.h"
#include "lanes.h"
#include "plain_scan.h"
#include "rom/image.h"
#include "rom/rom.h"
#include "store/format.h"
#include "store/rom_block.h"
#include "store/store.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using testing_support::Bytes;
using testing_support::everyLanes;
using testing_support::nameOf;

namespace {

using testing_support::PrintTo;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes zeros(std::size_t n) {
    return Bytes(n, 0x00);
}

// The first index where two byte strings differ, for failure messages that do not print 60 KiB.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
        ++i;
    }
    auto result = ::testing::AssertionFailure();
    result << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << i;
    if (i < actual.size() && i < expected.size()) {
        result << ": " << int{actual[i]} << " instead of " << int{expected[i]};
    }
    return result;
}

// store::decodeBlock on an image that holds just the block, with the input's length as unpacked size: the same bytes
// back, sound, and every block byte read.
void expectRoundTrip(const Bytes& block, const Bytes& input) {
    Rom rom;
    testing_support::holdImage(rom, block);
    const store::DecodedBlock decoded =
        store::decodeBlock(rom, rom::hiRomBase, static_cast<std::uint32_t>(input.size()));
    EXPECT_EQ(decoded.status, store::BlockStatus::Ok);
    EXPECT_TRUE(sameBytes(decoded.output, input));
    EXPECT_EQ(decoded.compressedLength, block.size());
}

struct Example {
    const char* what;
    Bytes input;
    Bytes block;
};

class Examples : public ::testing::TestWithParam<Example> {};

TEST_P(Examples, GiveTheirBlock) {
    const Example& e = GetParam();
    const Bytes block = encodeBlock(e.input);
    EXPECT_TRUE(sameBytes(block, e.block));
    EXPECT_TRUE(sameBytes(plain::encodeBlock(e.input), e.block)) << "the plain scan of the tests disagrees";
    expectRoundTrip(block, e.input);
}

INSTANTIATE_TEST_SUITE_P(
    BlockLayout, Examples,
    ::testing::Values(Example{"empty input, empty block", {}, {}},
                      Example{"one byte: flag byte and literal", text("A"), {0x00, 0x41}},
                      Example{"a one-byte match is never coded", text("AA"), {0x00, 0x41, 0x41}},
                      Example{"length 2 distance 1", text("AAA"), {0x40, 0x41, 0x08, 0x01}},
                      Example{"64 zeros: longest, overlapping", zeros(64), {0x40, 0x00, 0xFC, 0x01}},
                      Example{"65 zeros: the byte left is a literal", zeros(65), {0x40, 0x00, 0xFC, 0x01, 0x00}},
                      Example{"70 zeros: farthest of the 6-byte candidates",
                              zeros(70),
                              {0x60, 0x00, 0xFC, 0x01, // literal 00, length 63 distance 1
                               0x18, 0x40}},           // length 6 distance 64
                      Example{"200 zeros: farthest candidate reaching 63 each time",
                              zeros(200),
                              {0x78, 0x00, 0xFC, 0x01, // literal 00, length 63 distance 1
                               0xFC, 0x40,             // length 63 distance 64
                               0xFC, 0x7F,             // length 63 distance 127
                               0x28, 0xBE}},           // length 10 distance 190
                      Example{"repeated 3-byte pattern", text("ABCABCABCABC"), {0x10, 0x41, 0x42, 0x43, 0x24, 0x03}},
                      Example{"overlapping, distance 2", text("ABABABAB"), {0x20, 0x41, 0x42, 0x18, 0x02}},
                      Example{"equal lengths: distance 6 beats 3",
                              text("ABXABYAB"),
                              {0x14, 0x41, 0x42, 0x58, 0x08, 0x03, 0x59, 0x08, 0x06}},
                      Example{"8 items: no flag byte after the full group",
                              text("ABCDEFGH"),
                              {0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}},
                      Example{"9 items: second flag byte for one item",
                              text("ABCDEFGHI"),
                              {0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00, 0x49}},
                      Example{"8 items, the last a back-reference",
                              text("ABCDEFGAB"),
                              {0x01, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x08, 0x07}},
                      Example{"second flag byte's one set bit is left-aligned",
                              text("ABCDEFGHAB"),
                              {0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x80, 0x08, 0x08}},
                      Example{"QZ at distance 1023, the window's far edge",
                              text("QZ") + zeros(1021) + text("QZ"),
                              {0x1F, 0x51, 0x5A, 0x00,                         // literals Q Z 00, then 63 at distance 1
                               0xFC, 0x01, 0xFC, 0x40, 0xFC, 0x7F, 0xFC, 0xBE, // 63 at distances 1, 64, 127, 190
                               0xFC, 0xFD,                                     // 63 at 253
                               0xFF,                                           // eight back-references
                               0xFD, 0x3C, 0xFD, 0x7B, 0xFD, 0xBA, 0xFD, 0xF9, // 63 at 316, 379, 442, 505
                               0xFE, 0x38, 0xFE, 0x77, 0xFE, 0xB6, 0xFE, 0xF5, // 63 at 568, 631, 694, 757
                               0xF8,                                           // five back-references
                               0xFF, 0x34, 0xFF, 0x73, 0xFF, 0xB2,             // 63 at 820, 883, 946
                               0x33, 0xF1,                                     // the 12 zeros left: 12 at 1009
                               0x0B, 0xFF}},                                   // QZ: 2 at 1023
                      Example{"QZ at distance 1024, outside the window",
                              text("QZ") + zeros(1022) + text("QZ"),
                              {0x1F, 0x51, 0x5A, 0x00,                         // literals Q Z 00, then 63 at distance 1
                               0xFC, 0x01, 0xFC, 0x40, 0xFC, 0x7F, 0xFC, 0xBE, // 63 at distances 1, 64, 127, 190
                               0xFC, 0xFD,                                     // 63 at 253
                               0xFF,                                           // eight back-references
                               0xFD, 0x3C, 0xFD, 0x7B, 0xFD, 0xBA, 0xFD, 0xF9, // 63 at 316, 379, 442, 505
                               0xFE, 0x38, 0xFE, 0x77, 0xFE, 0xB6, 0xFE, 0xF5, // 63 at 568, 631, 694, 757
                               0xF0,                                           // four back-references, two literals
                               0xFF, 0x34, 0xFF, 0x73, 0xFF, 0xB2,             // 63 at 820, 883, 946
                               0x37, 0xF1,                                     // the 13 zeros left: 13 at 1009
                               0x51, 0x5A}}));                                 // Q Z: literals

// An input of any length is encoded whole: its block is never longer than all-literal coding.
TEST(EncodeBlock, LongIncompressibleInputFitsItsBound) {
    const Bytes input = samples::randomBytes(70000, 7);
    const Bytes block = encodeBlock(input);
    EXPECT_LE(block.size(), input.size() + (input.size() + 7) / 8);
    expectRoundTrip(block, input);
}

// --- Oracle: the same blocks as the plain scan ------------------------------------------------------------

struct Kind {
    const char* what;
    // The seeded inputs of this kind.
    std::function<std::vector<Bytes>()> inputs;
    // A digest of their smallest blocks as the encoder has always made them (SmallestBlocks.StayAsTheyWereMade).
    std::uint64_t smallestDigest;
};

// find() at p against plain::scan, with the position for failure messages.
::testing::AssertionResult sameChoice(encoder::FarthestFinder& finder, const Bytes& input, std::uint32_t p) {
    const encoder::Match match = finder.find(p);
    const plain::Match expected = plain::scan(input, p);
    if (match.length == expected.length && match.distance == (expected.length > 0 ? expected.distance : 0)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "at " << p << ": length " << match.length << " distance " << match.distance
                                         << " instead of " << expected.length << " and " << expected.distance;
}

// A LongestFinder over `tables` for the input, asked at every position in turn with its answer at the one
// before: each length the scan's, at a distance in the window where exactly that many bytes match.
::testing::AssertionResult longestAsTheScan(encoder::SearchTables& tables, const Bytes& input) {
    encoder::LongestFinder finder(tables, input);
    encoder::Match match;
    for (std::uint32_t p = 1; p < input.size(); ++p) {
        match = finder.longest(p, match);
        const std::size_t expected = plain::scan(input, p).length;
        const std::size_t matched = plain::matchedAt(input, p, match.distance);
        if (match.length != expected || (expected > 0 && matched != expected)) {
            return ::testing::AssertionFailure()
                   << "at " << p << ": length " << match.length << " at distance " << match.distance << " (matching "
                   << matched << ") instead of " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// A kind of input and the lanes of the finders under test.
class SameAsPlainScan : public ::testing::TestWithParam<std::tuple<Kind, encoder::Lanes>> {
protected:
    void SetUp() override {
        if (!encoder::offered(lanes())) {
            GTEST_SKIP() << "this processor lacks the " << nameOf(lanes()) << " lanes";
        }
    }
    std::vector<Bytes> kindInputs() const { return std::get<0>(GetParam()).inputs(); }
    encoder::Lanes lanes() const { return std::get<1>(GetParam()); }

    // One finder for all the kind's inputs in turn, asked at the positions that `positions` lists for each
    // (rising, repeats allowed), every answer against the plain scan's.
    void expectScanChoices(const std::function<std::vector<std::uint32_t>(const Bytes&)>& positions) const {
        const std::vector<Bytes> inputs = kindInputs();
        encoder::SearchTables tables(lanes());
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            const Bytes& input = inputs[k];
            SCOPED_TRACE("input " + std::to_string(k) + " of " + std::to_string(input.size()) + " bytes");
            encoder::FarthestFinder finder(tables, input);
            for (const std::uint32_t p : positions(input)) {
                ASSERT_TRUE(sameChoice(finder, input, p));
            }
        }
    }
};

// encodeBlock, and one Encoder that packs the kind's inputs one after another.
TEST_P(SameAsPlainScan, GivesTheSameBlocks) {
    const std::vector<Bytes> inputs = kindInputs();
    Encoder shared(lanes());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Bytes& input = inputs[k];
        SCOPED_TRACE("input " + std::to_string(k) + " of " + std::to_string(input.size()) + " bytes");
        const Bytes expected = plain::encodeBlock(input);
        const Bytes block = encodeBlock(input);
        ASSERT_TRUE(sameBytes(block, expected));
        ASSERT_TRUE(sameBytes(shared.encode(input), expected)) << "the shared Encoder";
        expectRoundTrip(block, input);
    }
}

// What an optimal parser asks: every position, one after another, from one finder for all the kind's inputs.
TEST_P(SameAsPlainScan, ChoosesAsTheScanAtEveryPosition) {
    expectScanChoices([](const Bytes& input) {
        std::vector<std::uint32_t> positions;
        for (std::uint32_t p = 1; p < input.size(); ++p) {
            positions.push_back(p);
        }
        return positions;
    });
}

// The longest-length query at every position, each given the answer at the one before: the scan's length, and
// a distance in the window at which the input matches exactly that many bytes.
TEST_P(SameAsPlainScan, GivesTheScansLengthWhenAskedForTheLongest) {
    const std::vector<Bytes> inputs = kindInputs();
    encoder::SearchTables tables(lanes());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE("input " + std::to_string(k) + " of " + std::to_string(inputs[k].size()) + " bytes");
        ASSERT_TRUE(longestAsTheScan(tables, inputs[k]));
    }
}

// Positions asked in jumps of 1 to 80, some twice: the links of the skipped ones must be made all the same.
TEST_P(SameAsPlainScan, ChoosesAsTheScanWhenPositionsAreSkipped) {
    std::mt19937 rng(7);
    expectScanChoices([&rng](const Bytes& input) {
        std::vector<std::uint32_t> positions;
        for (std::uint32_t p = 1; p < input.size(); p += samples::draw(rng, 81)) {
            positions.push_back(p);
        }
        return positions;
    });
}

// Random bytes from few values, of every length from 1 to 300 and some longer.
std::vector<Bytes> smallAlphabets() {
    std::vector<Bytes> out;
    for (std::uint32_t n = 1; n <= 300; ++n) {
        out.push_back(samples::randomBytes(n, n, 2 + n % 3));
    }
    for (std::uint32_t values : {2u, 3u, 4u, 8u}) {
        out.push_back(samples::randomBytes(5000, 1000 + values, values));
    }
    return out;
}

// Runs of every length from 1 to 130 and around 1023, in several orders and values, with short breaks, so that
// runs of equal and unequal length meet at every distance.
std::vector<Bytes> runs() {
    std::vector<Bytes> out;
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t n = 1; n <= 130; ++n) {
        lengths.push_back(n);
    }
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::uint32_t> order = lengths;
        if (seed == 1) {
            std::reverse(order.begin(), order.end());
        } else if (seed > 1) {
            for (std::size_t i = order.size(); i > 1; --i) {
                std::swap(order[i - 1], order[samples::draw(rng, static_cast<std::uint32_t>(i))]);
            }
        }
        Bytes input;
        for (const std::uint32_t n : order) {
            const auto value = static_cast<std::uint8_t>(seed < 3 ? 0 : samples::draw(rng, 2));
            input.insert(input.end(), n, value);
            // After the run: nothing, one byte, or a few, drawn from a small alphabet that includes the run's value.
            const std::uint32_t breaks = samples::draw(rng, 3);
            for (std::uint32_t b = 0; b < breaks; ++b) {
                input.push_back(static_cast<std::uint8_t>(samples::draw(rng, 4)));
            }
        }
        out.push_back(input);
    }
    for (const std::uint32_t n : {1020u, 1021u, 1022u, 1023u, 1024u, 1025u, 1086u}) {
        out.push_back(text("ab") + zeros(n) + text("c") + zeros(n - 1) + text("ab") + zeros(n + 1) + text("abc"));
    }
    for (std::uint32_t n = 55; n <= 70; ++n) {
        out.push_back(zeros(n) + text("x") + zeros(n) + text("y") + zeros(n) + text("x") + zeros(3 * n));
    }
    return out;
}

// A random pattern repeated, with a few bytes changed, for periods around 63 and around 1023.
std::vector<Bytes> periodic() {
    std::vector<Bytes> out;
    std::uint32_t seed = 0;
    for (const std::uint32_t period :
         {1u, 2u, 3u, 31u, 61u, 62u, 63u, 64u, 65u, 66u, 126u, 1021u, 1022u, 1023u, 1024u, 1025u}) {
        for (const std::uint32_t values : {2u, 256u}) {
            std::mt19937 rng(++seed);
            const Bytes pattern = samples::randomBytes(period, seed, values);
            Bytes input;
            while (input.size() < 4 * period + 200) {
                input = input + pattern;
            }
            for (std::uint32_t k = 0; k < 6; ++k) {
                input[samples::draw(rng, static_cast<std::uint32_t>(input.size()))] ^= 0x5A;
            }
            out.push_back(input);
        }
    }
    return out;
}

// A random piece repeated at distances 1021 to 1026, with random or zero bytes between.
std::vector<Bytes> farMatches() {
    std::vector<Bytes> out;
    std::uint32_t seed = 100;
    for (std::uint32_t distance = 1021; distance <= 1026; ++distance) {
        for (const std::uint32_t piece : {2u, 3u, 40u, 70u}) {
            const Bytes repeated = samples::randomBytes(piece, ++seed);
            out.push_back(repeated + samples::randomBytes(distance - piece, ++seed) + repeated);
            out.push_back(repeated + zeros(distance - piece) + repeated + text("!"));
        }
    }
    return out;
}

// Made-up graphics, a tilemap and plain random bytes, up to 65535 bytes and beyond 65536.
std::vector<Bytes> graphics() {
    std::vector<Bytes> out;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        out.push_back(samples::tileLike(4096 * seed, seed));
        out.push_back(samples::fontLike(2048 * seed, seed));
        out.push_back(samples::tilemap(2048 * seed, seed));
    }
    out.push_back(samples::tileLike(65535, 11));
    out.push_back(samples::fontLike(65535, 12));
    out.push_back(samples::tileLike(65536, 13));
    out.push_back(samples::tilemap(65537, 14));
    out.push_back(samples::tileLike(100000, 15) + zeros(70000) + samples::fontLike(30000, 16));
    out.push_back(samples::randomBytes(20000, 17));
    out.push_back(samples::sparsePixels(20000, 18));
    for (const std::uint32_t period : {61u, 62u}) {
        out.push_back(samples::nearlyPeriodic(10000, 19, period, 4));
        out.push_back(samples::nearlyPeriodic(10000, 20, period, 256));
    }
    return out;
}

// Pieces drawn at random: runs with lengths around 63, copies of earlier bytes from distances near 1, 63 and
// 1023 (overlapping ones too), random bytes, and now and then a changed byte inside a copy.
std::vector<Bytes> mixtures() {
    std::vector<Bytes> out;
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        std::mt19937 rng(seed);
        const std::uint32_t distances[] = {1, 2, 3, 62, 63, 64, 1020, 1021, 1022, 1023, 1024, 1025};
        const std::size_t size = 1000 + samples::draw(rng, 8000);
        Bytes input;
        while (input.size() < size) {
            const std::uint32_t what = samples::draw(rng, 4);
            if (what == 0 || input.empty()) {
                const std::uint32_t length =
                    samples::draw(rng, 2) ? 58 + samples::draw(rng, 10) : 1 + samples::draw(rng, 8);
                input.insert(input.end(), length, static_cast<std::uint8_t>(samples::draw(rng, 3)));
            } else if (what == 1) {
                const Bytes piece = samples::randomBytes(1 + samples::draw(rng, 20), static_cast<std::uint32_t>(rng()),
                                                         2 + samples::draw(rng, 200));
                input = input + piece;
            } else {
                const std::uint32_t distance =
                    what == 2 ? distances[samples::draw(rng, 12)] : 1 + samples::draw(rng, 1100);
                const std::uint32_t length = 2 + samples::draw(rng, 70);
                if (distance > input.size()) {
                    continue;
                }
                for (std::uint32_t k = 0; k < length; ++k) {
                    input.push_back(input[input.size() - distance]);
                }
                if (samples::draw(rng, 4) == 0) {
                    input[input.size() - 1 - samples::draw(rng, length)] ^= 1;
                }
            }
        }
        out.push_back(input);
    }
    return out;
}

// Only pair positions asked over the first three quarters, then every position: the runs made meanwhile, more
// than the ring holds in long inputs, are let go without a run position asked.
TEST_P(SameAsPlainScan, ChoosesAsTheScanAtRunsAfterALongGap) {
    expectScanChoices([](const Bytes& input) {
        std::vector<std::uint32_t> positions;
        for (std::uint32_t p = 1; p < input.size(); ++p) {
            if (p >= input.size() / 4 * 3 || p + 1 == input.size() || input[p] != input[p + 1]) {
                positions.push_back(p);
            }
        }
        return positions;
    });
}

// The kinds of input, each with the digest of its smallest blocks.
const Kind everyKind[] = {{"small alphabets", smallAlphabets, 0x0364D45AEA5681F1},
                          {"runs", runs, 0xFA2F99EBBDC08A9D},
                          {"periodic patterns", periodic, 0xC41FB7D2CF2EA652},
                          {"far matches", farMatches, 0x684E773AC5EC632A},
                          {"graphics", graphics, 0xF583D5D168ACEAF5},
                          {"mixtures", mixtures, 0xDF2FC0C0190C236F}};

INSTANTIATE_TEST_SUITE_P(Inputs, SameAsPlainScan,
                         ::testing::Combine(::testing::ValuesIn(everyKind), ::testing::ValuesIn(everyLanes)),
                         [](const auto& test) {
                             return testing_support::caseName(std::get<0>(test.param).what) + "_" +
                                    nameOf(std::get<1>(test.param));
                         });

// --- The smallest block -----------------------------------------------------------------------------------

class SmallestBlocks : public ::testing::TestWithParam<Kind> {};

// Every smallest block gives its input back, read to its last byte, and is never larger than the greedy one.
TEST_P(SmallestBlocks, DecodeToTheirInputAndAreNeverLargerThanTheGreedyBlock) {
    const std::vector<Bytes> inputs = GetParam().inputs();
    std::size_t greedyTotal = 0;
    std::size_t smallestTotal = 0;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Bytes& input = inputs[k];
        SCOPED_TRACE("input " + std::to_string(k) + " of " + std::to_string(input.size()) + " bytes");
        const Bytes block = encodeSmallestBlock(input);
        expectRoundTrip(block, input);
        const std::size_t greedy = encodeBlock(input).size();
        ASSERT_LE(block.size(), greedy);
        greedyTotal += greedy;
        smallestTotal += block.size();
    }
    RecordProperty("greedy_bytes", std::to_string(greedyTotal));
    RecordProperty("smallest_bytes", std::to_string(smallestTotal));
}

// FNV-1a over each block's size and bytes in turn: a digest of a kind's blocks.
std::uint64_t digestOf(const std::vector<Bytes>& blocks) {
    std::uint64_t digest = 0xCBF29CE484222325;
    const auto mix = [&digest](std::uint8_t byte) { digest = (digest ^ byte) * 0x100000001B3; };
    for (const Bytes& block : blocks) {
        for (int shift = 0; shift < 32; shift += 8) {
            mix(static_cast<std::uint8_t>(block.size() >> shift));
        }
        for (const std::uint8_t byte : block) {
            mix(byte);
        }
    }
    return digest;
}

// The smallest blocks as the encoder has always made them. Any longest match at a position gives a block of the
// same size, so the distances are the encoder's own choice; but packing the same graphic files again must give
// the same image as before, so that choice must stay, on every lane width.
TEST_P(SmallestBlocks, StayAsTheyWereMade) {
    const std::vector<Bytes> inputs = GetParam().inputs();
    for (const encoder::Lanes lanes : everyLanes) {
        if (!encoder::offered(lanes)) {
            continue;
        }
        SCOPED_TRACE(nameOf(lanes));
        Encoder encoder(lanes);
        std::vector<Bytes> blocks;
        for (const Bytes& input : inputs) {
            blocks.push_back(encoder.encodeSmallest(input));
        }
        EXPECT_EQ(digestOf(blocks), GetParam().smallestDigest);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SmallestBlocks, ::testing::ValuesIn(everyKind),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

// The fewest bits of any parse of input[p...]: every literal and every back-reference that the window offers,
// at every distance and of every length, tried; the first item is a literal.
std::uint64_t fewestBits(const Bytes& input, std::size_t p, std::vector<std::uint64_t>& known) {
    if (p == input.size()) {
        return 0;
    }
    if (known[p] != UINT64_MAX) {
        return known[p];
    }
    std::uint64_t best = 9 + fewestBits(input, p + 1, known);
    for (std::size_t s = p > store::window ? p - store::window : 0; p > 0 && s < p; ++s) {
        for (std::size_t length = store::minMatch; length <= store::maxMatch && p + length <= input.size(); ++length) {
            if (input[s + length - 1] != input[p + length - 1] || input[s] != input[p]) {
                break;
            }
            bool match = true;
            for (std::size_t k = 0; k < length && match; ++k) {
                match = input[s + k] == input[p + k];
            }
            if (!match) {
                break;
            }
            best = std::min(best, 17 + fewestBits(input, p + length, known));
        }
    }
    return known[p] = best;
}

std::size_t fewestBytes(const Bytes& input) {
    std::vector<std::uint64_t> known(input.size(), UINT64_MAX);
    return static_cast<std::size_t>((fewestBits(input, 0, known) + 7) / 8);
}

// On small inputs the smallest block has exactly the bytes of the best of all parses.
TEST(SmallestBlock, EqualsTheBestOfAllParsesOnSmallInputs) {
    std::vector<Bytes> inputs;
    // Every string of two values up to 12 bytes long.
    for (std::size_t length = 1; length <= 12; ++length) {
        for (std::uint32_t bits = 0; bits < (1u << length); ++bits) {
            Bytes input(length);
            for (std::size_t k = 0; k < length; ++k) {
                input[k] = static_cast<std::uint8_t>('a' + (bits >> k & 1));
            }
            inputs.push_back(input);
        }
    }
    // Longer ones of three and four values, where a greedy or a one-step lazy choice goes wrong more often.
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        inputs.push_back(samples::randomBytes(13 + seed % 60, seed, 3 + seed % 2));
    }
    int beatsGreedy = 0;
    for (const Bytes& input : inputs) {
        const Bytes block = encodeSmallestBlock(input);
        ASSERT_EQ(block.size(), fewestBytes(input)) << std::string(input.begin(), input.end());
        beatsGreedy += block.size() < encodeBlock(input).size();
    }
    // The table holds inputs where the greedy block is not the smallest: otherwise it would prove little.
    EXPECT_GT(beatsGreedy, 100);
}

// --- One finder for many inputs -----------------------------------------------------------------------------

// Short and long inputs in turn, some the same bytes as the one before or its end: an entry left from an earlier
// input must never be taken for a position of this one.
std::vector<Bytes> alternating() {
    const Bytes tiles = samples::tileLike(30000, 21);
    const Bytes tail(tiles.end() - 40, tiles.end());
    return {tiles,
            tail,
            tail,
            zeros(3),
            samples::fontLike(5000, 22),
            Bytes{},
            samples::randomBytes(2500, 23, 4),
            text("AB"),
            samples::tilemap(40000, 24),
            text("A"),
            zeros(2000),
            zeros(2000) + text("x") + zeros(70),
            samples::randomBytes(900, 25, 2),
            samples::sparsePixels(12000, 26),
            tail};
}

// From the input's last position on no match fits, up to the largest position a caller can name.
TEST(FarthestFinder, GivesNoMatchFromTheLastPositionOn) {
    const Bytes input = {1, 2, 3, 1, 2, 3, 4, 5};
    for (const encoder::Lanes lanes : everyLanes) {
        if (!encoder::offered(lanes)) {
            continue;
        }
        SCOPED_TRACE(nameOf(lanes));
        encoder::SearchTables tables(lanes);
        encoder::FarthestFinder finder(tables, input);
        const encoder::Match match = finder.find(3);
        EXPECT_EQ(match.length, 3u);
        EXPECT_EQ(match.distance, 3u);
        for (const std::uint32_t p : {7u, 8u, 9u, 1000u, UINT32_MAX - 1, UINT32_MAX}) {
            EXPECT_EQ(finder.find(p).length, 0u) << "at " << p;
        }
    }
}

TEST(OneEncoder, GivesWhatFreshOnesGiveForManyInputsInARow) {
    Encoder shared;
    const std::vector<Bytes> inputs = alternating();
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            SCOPED_TRACE("round " + std::to_string(round) + ", input " + std::to_string(k));
            const Bytes block = shared.encode(inputs[k]);
            ASSERT_TRUE(sameBytes(block, encodeBlock(inputs[k])));
            ASSERT_TRUE(sameBytes(block, plain::encodeBlock(inputs[k])));
        }
    }
}

// The base that keeps inputs apart is made anew before it would pass 2^32 - 1. Each case moves it to `gap`
// positions short of that before an input of `size` bytes, which then fits exactly, just fits or does not, and
// searches the tables after a few inputs and after the jump. The finder is asked at every position of each of
// the inputs that follow.
struct NearTheTop {
    std::uint32_t size;
    std::int64_t gap; // positions left for the input: its size plus this
};

class BaseNearTheTop : public ::testing::TestWithParam<NearTheTop> {};

TEST_P(BaseNearTheTop, ChoosesAsTheScanAcrossTheRemaking) {
    const NearTheTop c = GetParam();
    const Bytes before = samples::tileLike(6000, 31);
    const Bytes input = samples::nearlyPeriodic(c.size, 32, 61, 4) + samples::fontLike(c.size, 33);
    const Bytes after = samples::tileLike(3000, 34);
    for (const encoder::Lanes lanes : everyLanes) {
        if (!encoder::offered(lanes)) {
            continue;
        }
        SCOPED_TRACE(nameOf(lanes));
        encoder::SearchTables tables(lanes);
        // Each input asked through a FarthestFinder at every position, then as a new input through a LongestFinder.
        const auto everyPosition = [&tables](const Bytes& bytes) {
            encoder::FarthestFinder finder(tables, bytes);
            for (std::uint32_t p = 1; p < bytes.size(); ++p) {
                ASSERT_TRUE(sameChoice(finder, bytes, p));
            }
            ASSERT_TRUE(longestAsTheScan(tables, bytes));
        };
        everyPosition(before);
        // The next input's base is 1 + before.size(); it is moved to leave input.size() + gap positions.
        const std::int64_t left = static_cast<std::int64_t>(input.size()) + c.gap;
        const std::int64_t skip = std::int64_t{UINT32_MAX} - static_cast<std::int64_t>(before.size()) - 1 - left;
        tables.skipPositionsForTesting(static_cast<std::uint32_t>(skip));
        for (const Bytes* bytes : {&input, &after, &input}) {
            SCOPED_TRACE(std::to_string(bytes->size()) + " bytes");
            everyPosition(*bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseNearTheTop,
                         ::testing::Values(NearTheTop{1000, 0},     // the last position is 2^32 - 2
                                           NearTheTop{1000, 1},     // one position to spare
                                           NearTheTop{1000, -1},    // one short: the tables are made anew
                                           NearTheTop{1000, -1500}, // far short
                                           NearTheTop{1000, 1023},  // the next input is the one that does not fit
                                           NearTheTop{40, 3000}));  // several inputs fit before the remaking

} // namespace

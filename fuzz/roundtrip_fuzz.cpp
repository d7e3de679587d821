// Fuzz target: any bytes, packed by encodeBlock and by encodeSmallestBlock and unpacked again by decodeBlock from
// an image that holds the block alone, give the same bytes back, and the decoder reads exactly the block; the
// smallest block is never larger than the greedy one, nor smaller than the format allows. One Encoder kept for
// the whole run packs every input too and must give the same blocks, so reuse of its tables across inputs of
// all lengths is fuzzed as well; inputs up to 4 KiB are also checked against the plain scan's block, and those up
// to 512 bytes at every position, by both finders: the scan's choice and a longest match.
// The finders' scans compare many positions at once in groups of lanes of one of several widths; every width
// that this processor offers is checked, each with an Encoder and search tables of its own.
#include "check.h"
#include "encoder/encoder.h"
#include "encoder/match.h"
#include "encoder/tables.h"
#include "lanes.h"
#include "plain_scan.h"
#include "rom/image.h"
#include "rom/rom.h"
#include "store/format.h"
#include "store/rom_block.h"
#include "support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace {

using testing_support::everyLanes;

// Longest input whose block is also compared with the plain scan's: past the window (1023), the linking's reach
// ahead of the search (SearchTables::runReach and a run length more) and the ring of run lengths (2048).
constexpr std::size_t plainBlockLimit = 4096;
// Longest input that is compared with the plain scan at every position, where it tries the whole window each time.
constexpr std::size_t plainScanLimit = 512;

// The block at HiROM 0xC00000 of an image holding nothing else, so that any read past it leaves the image,
// unpacks to the input and is read to its end.
void checkRoundTrip(const std::vector<std::uint8_t>& block, std::span<const std::uint8_t> input) {
    Rom rom;
    testing_support::holdImage(rom, block);
    const store::DecodedBlock decoded =
        store::decodeBlock(rom, rom::hiRomBase, static_cast<std::uint32_t>(input.size()));
    CHECK(decoded.status == store::BlockStatus::Ok);
    CHECK(decoded.compressedLength == block.size());
    CHECK(decoded.output.size() == input.size() &&
          std::equal(decoded.output.begin(), decoded.output.end(), input.begin()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // Table entries hold 16-bit sizes, but compressor packs graphic files of any length the encoder takes.
    if (size >= encoder::SearchTables::largestInput) {
        return 0;
    }
    const std::span<const std::uint8_t> input(bytes, size);
    const std::vector<std::uint8_t> greedy = encodeBlock(input);
    checkRoundTrip(greedy, input);
    const std::vector<std::uint8_t> smallest = encodeSmallestBlock(input);
    checkRoundTrip(smallest, input);
    CHECK(smallest.size() <= greedy.size());
    CHECK(smallest.size() >= store::smallestBlockSize(size));

    if (size <= plainBlockLimit) {
        CHECK(plain::encodeBlock(input) == greedy);
    }
    for (const encoder::Lanes lanes : everyLanes) {
        if (!encoder::offered(lanes)) {
            continue;
        }
        const auto kind = static_cast<std::size_t>(lanes);
        static std::unique_ptr<Encoder> shared[std::size(everyLanes)];
        if (!shared[kind]) {
            shared[kind] = std::make_unique<Encoder>(lanes);
        }
        CHECK(shared[kind]->encode(input) == greedy);
        CHECK(shared[kind]->encodeSmallest(input) == smallest);
        if (size <= plainScanLimit) {
            static std::unique_ptr<encoder::SearchTables> tables[std::size(everyLanes)];
            if (!tables[kind]) {
                tables[kind] = std::make_unique<encoder::SearchTables>(lanes);
            }
            encoder::FarthestFinder finder(*tables[kind], input);
            for (std::uint32_t p = 1; p < size; ++p) {
                const encoder::Match match = finder.find(p);
                const plain::Match expected = plain::scan(input, p);
                CHECK(match.length == expected.length &&
                      match.distance == (expected.length > 0 ? expected.distance : 0));
            }
            // A longest match at every position, given the answer at the one before: the scan's length, at a
            // distance in the window where exactly that many bytes match.
            encoder::LongestFinder longest(*tables[kind], input);
            encoder::Match match;
            for (std::uint32_t p = 1; p < size; ++p) {
                match = longest.longest(p, match);
                CHECK(match.length == plain::scan(input, p).length);
                CHECK(match.length == 0 || plain::matchedAt(input, p, match.distance) == match.length);
            }
        }
    }
    return 0;
}

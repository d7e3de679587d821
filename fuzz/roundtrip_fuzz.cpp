// Fuzz target: any bytes, packed by encodeBlock and unpacked again by decodeBlock from an image that holds the
// block alone, give the same bytes back, and the decoder reads exactly the block. One Encoder kept for the
// whole run packs every input too and must give the same block, so reuse of its tables across inputs of all
// lengths is fuzzed as well; inputs of up to 2 KiB are also checked against the plain scan, block and every
// position.
#include "bench/plain_scan.h"
#include "check.h"
#include "encoder/encoder.h"
#include "encoder/match.h"
#include "rom/rom.h"
#include "store/store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

// Longest input that is also compared with the plain scan, which tries the whole window at every position.
constexpr std::size_t plainScanLimit = 2048;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // Table entries hold 16-bit sizes, but compressor packs graphic files of any length, so every length counts.
    if (size > UINT32_MAX) {
        return 0;
    }
    const std::span<const std::uint8_t> input(bytes, size);
    const std::vector<std::uint8_t> block = encodeBlock(input);

    static Encoder shared;
    CHECK(shared.encode(input) == block);
    if (size <= plainScanLimit) {
        CHECK(plain::encodeBlock(input) == block);
        static encoder::MatchFinder finder;
        finder.start(input);
        for (std::uint32_t p = 1; p < size; ++p) {
            const encoder::Match match = finder.find(p);
            const plain::Match expected = plain::scan(input, p);
            CHECK(match.length == expected.length && match.distance == (expected.length > 0 ? expected.distance : 0));
        }
    }

    // The block at HiROM 0xC00000 of an image holding nothing else: any read past it leaves the image.
    Rom rom;
    rom.data = std::make_unique<std::uint8_t[]>(block.size());
    std::copy(block.begin(), block.end(), rom.data.get());
    rom.size = static_cast<std::uint32_t>(block.size());
    rom.header = 0;

    const DecodedBlock decoded = decodeBlock(rom, store::hiRomBase, static_cast<std::uint32_t>(size));
    CHECK(decoded.status == BlockStatus::Sound);
    CHECK(decoded.compressedLength == block.size());
    CHECK(decoded.output.size() == size && std::equal(decoded.output.begin(), decoded.output.end(), input.begin()));
    return 0;
}

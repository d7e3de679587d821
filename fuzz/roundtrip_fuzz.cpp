// Fuzz target: any bytes, packed by encodeBlock and unpacked again by store::decodeBlock from an image that holds the
// block alone, give the same bytes back, and the decoder reads exactly the block.
#include "check.h"
#include "encoder/encoder.h"
#include "rom/rom.h"
#include "store/store.h"
#include "support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // Table entries hold 16-bit sizes, but compressor packs graphic files of any length, so every length counts.
    if (size > UINT32_MAX) {
        return 0;
    }
    const std::span<const std::uint8_t> input(bytes, size);
    const std::vector<std::uint8_t> block = encodeBlock(input);

    // The block at HiROM 0xC00000 of an image holding nothing else: any read past it leaves the image.
    Rom rom;
    testing_support::holdImage(rom, block);

    const store::DecodedBlock decoded = store::decodeBlock(rom, rom::hiRomBase, static_cast<std::uint32_t>(size));
    CHECK(decoded.status == store::BlockStatus::Sound);
    CHECK(decoded.compressedLength == block.size());
    CHECK(decoded.output.size() == size && std::equal(decoded.output.begin(), decoded.output.end(), input.begin()));
    return 0;
}

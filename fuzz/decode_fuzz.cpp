// Fuzz target: the fuzz input is a whole cartridge image, read as descompressor reads it: every table entry
// that lies inside the image, and its block through store::decodeBlock.
#include "check.h"
#include "rom/rom.h"
#include "store/store.h"
#include "support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size > UINT32_MAX) {
        return 0;
    }
    // What load leaves behind for a file of these bytes.
    Rom rom;
    testing_support::holdImage(rom, testing_support::Bytes(bytes, bytes + size), rom::hasCopierHeader(size));

    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        rom.seek(store::entryAddress(graphic), AddressMode::HiRom);
        if (rom.available() < store::entrySize) {
            return 0;
        }
        const std::uint32_t blockAddress = rom.read24();
        const std::uint32_t unpackedSize = rom.read16();

        rom.seek(blockAddress, AddressMode::HiRom);
        const std::uint64_t start = rom.pos;
        const store::DecodedBlock block = store::decodeBlock(rom, blockAddress, unpackedSize);

        // The graphic never outgrows its entry, and a sound one is exactly as long as the entry says.
        CHECK(block.output.size() <= unpackedSize);
        CHECK(block.status != store::BlockStatus::Sound || block.output.size() == unpackedSize);
        // The position ends one past the last byte counted, and every byte counted lies inside the image (an
        // empty graphic reads nothing, wherever its entry points).
        CHECK(rom.pos == start + block.compressedLength);
        CHECK(block.compressedLength == 0 || start + block.compressedLength <= rom.size);
    }
    return 0;
}

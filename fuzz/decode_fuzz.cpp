// Fuzz target: a whole cartridge image file, loaded by Rom::load and read as descompressor reads it: every
// table entry that lies inside the image, and its block through decodeBlock. The first byte of the fuzz input
// says whether the image is read with a copier header (bit 0); the rest is the file.
#include "check.h"
#include "rom/image.h"
#include "rom/rom.h"
#include "store/rom_block.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The file that each input is written to, in a folder of this run's own.
const std::string& imageFile() {
    static const std::string path = [] {
        std::error_code ignored;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, ignored) ? shm : std::filesystem::temp_directory_path();
        return (base / ("decode-fuzz-" + std::to_string(getpid()) + ".smc")).string();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || size - 1 > UINT32_MAX) {
        return 0;
    }
    std::FILE* file = std::fopen(imageFile().c_str(), "wb");
    CHECK(file != nullptr);
    CHECK(std::fwrite(bytes + 1, 1, size - 1, file) == size - 1);
    CHECK(std::fclose(file) == 0);

    // A header flag set before the load stays set, whatever the file's size.
    Rom rom;
    rom.header = bytes[0] & 1;
    rom.setPath(imageFile().c_str());
    CHECK(rom.load() == 0);
    std::remove(imageFile().c_str());
    const std::uint64_t cartridgeStart = rom.header ? rom::copierHeaderSize : 0;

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
        CHECK(block.status != store::BlockStatus::Ok || block.output.size() == unpackedSize);
        // The position ends one past the last byte counted, and every byte counted lies inside the cartridge
        // data: never in the copier header, never past the image's end (an empty graphic reads nothing,
        // wherever its entry points).
        CHECK(rom.pos == start + block.compressedLength);
        CHECK(block.compressedLength == 0 || (start >= cartridgeStart && start + block.compressedLength <= rom.size));
    }
    return 0;
}

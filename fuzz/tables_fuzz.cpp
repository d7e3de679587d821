// Fuzz target: the fuzz input as a character table file and as a code table file of one Rom, then every lookup,
// appendCodeText into a buffer of exactly the room it may take, and printString on a small image.
#include "check.h"
#include "rom/rom.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Room that appendCodeText may use from its position on: the longest text of a code table entry.
constexpr int textRoom = 31;

std::string folder;
std::string tableFile;
std::string imageFile;

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A 32 KiB image without copier header. Bank 0xC0: a pointer at 0x0000 to the string at 0x0100 holding every
// byte value once; a pointer at 0x0002 to 0x7FF0, whose string runs into the image's end; the last byte at
// 0x7FFF, half a pointer.
void writeImage() {
    std::vector<std::uint8_t> image(0x8000, 0x00);
    image[0x0000] = 0x00;
    image[0x0001] = 0x01;
    image[0x0002] = 0xF0;
    image[0x0003] = 0x7F;
    for (std::size_t i = 0; i < 256; ++i) {
        image[0x0100 + i] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < 16; ++i) {
        image[0x7FF0 + i] = static_cast<std::uint8_t>(0x40 + i);
    }
    std::FILE* file = std::fopen(imageFile.c_str(), "wb");
    CHECK(file && std::fwrite(image.data(), 1, image.size(), file) == image.size());
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/gfx-tables-fuzz-XXXXXX";
    CHECK(mkdtemp(pattern) != nullptr);
    folder = pattern;
    tableFile = folder + "/table.txt";
    imageFile = folder + "/image.sfc";
    std::atexit(removeFolder);
    writeImage();
    // printString and the open failures print; the fuzzer's own report goes to standard error.
    CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::FILE* file = std::fopen(tableFile.c_str(), "wb");
    CHECK(file != nullptr);
    CHECK(size == 0 || std::fwrite(bytes, 1, size, file) == size);
    std::fclose(file);

    Rom rom;
    rom.setPath(imageFile.c_str());
    CHECK(rom.loadCharTable(tableFile.c_str()) == 0);
    CHECK(rom.charCount >= 0 && rom.charCount <= 256);
    CHECK(rom.loadCodeTable(tableFile.c_str()) == 0);
    // Read again: the code table keeps the first reading and appends the second.
    const std::size_t entries = rom.codeTable.size();
    CHECK(rom.readCodeTable() == 0);
    CHECK(rom.codeTable.size() == 2 * entries);

    for (int code = 0; code < 256; ++code) {
        (void)rom.lookupChar(static_cast<std::uint8_t>(code));
    }

    // Heap buffers of exactly the room the caller must leave, so that one byte more is a sanitizer report.
    auto append = [&](std::int32_t code) {
        const auto out = std::make_unique<char[]>(textRoom);
        std::int32_t outPos = 0;
        rom.appendCodeText(code, out.get(), outPos);
        CHECK(outPos >= 0 && outPos <= textRoom);
    };
    for (std::size_t i = 0; i < entries; ++i) {
        append(rom.codeTable[i].code);
    }
    for (const std::int32_t code : {0, 0xFFFF, 0x10000, -1, INT32_MIN}) {
        append(code);
    }

    for (const std::uint32_t pointer : {0xC00000u, 0xC00002u, 0xC07FFFu, 0xC10000u}) {
        rom.printString(pointer);
    }
    return 0;
}

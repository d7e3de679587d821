// compressor's run: pack every graphic file into the region in memory, then write addresses and region.
#include "reinserter/reinserter.h"

#include "encoder/encoder.h"
#include "store/store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The path that follows the last "-o" (or any word that begins so); nullptr when none does.
const char* imagePath(int argc, const char* const argv[]) {
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == 'o' && i + 1 < argc) {
            path = argv[++i];
        }
    }
    return path;
}

// The whole content of a file; nothing when it cannot be opened or read to its end. The buffer grows with the
// bytes actually read, never to the size that the seek reports: on some systems a folder opens like a file
// and seeking to its end reports an absurd size.
std::optional<std::vector<std::uint8_t>> readWhole(const char* name) {
    File file(std::fopen(name, "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    const auto total = static_cast<std::size_t>(length);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[0x10000];
    while (bytes.size() < total) {
        const std::size_t wanted = std::min(sizeof chunk, total - bytes.size());
        const std::size_t got = std::fread(chunk, 1, wanted, file.get());
        if (got == 0) {
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool writeAt(std::FILE* file, long offset, const std::uint8_t* bytes, std::size_t count) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, count, file) == count;
}

} // namespace

int runReinserter(int argc, const char* const argv[]) {
    std::puts("Compressor v1.3");
    const char* path = imagePath(argc, argv);
    if (argc != 3 || !path) {
        std::puts("Uso:\ncompressor.exe -o <rom>\n");
        return 1;
    }

    // Packing: only memory changes here.
    std::vector<std::uint8_t> region(store::regionSize, store::regionFill);
    std::uint32_t fill = 0;
    std::uint32_t posBuff = store::regionAddress;
    std::array<std::uint32_t, store::graphicCount> blockAddresses{};
    bool missing = false;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        char name[40];
        std::snprintf(name, sizeof name, "arquivos/grafico_%03d.bin", graphic);
        std::vector<std::uint8_t> block;
        if (const auto bytes = readWhole(name)) {
            block = encodeBlock(*bytes);
        } else {
            // Reported, and packing goes on so that every missing file is named; the image stays untouched.
            std::puts("Erro de leitura");
            std::printf("Erro de compress\xE3o: %d\n", 1);
            missing = true;
        }
        blockAddresses[graphic] = posBuff;
        if (block.size() > store::regionSize - fill) {
            std::puts("Compress\xE3o insuficiente.");
            return 1;
        }
        if (!block.empty()) {
            std::memcpy(region.data() + fill, block.data(), block.size());
        }
        fill += static_cast<std::uint32_t>(block.size());
        posBuff = store::regionAddress + fill;
        std::printf("posBuff: %06x\n", posBuff);
    }
    if (missing) {
        std::puts("Nada foi gravado na rom: faltam arquivos de gr\xE1"
                  "ficos.");
        return 1;
    }

    // Writing: the image is opened once, for update.
    File image(std::fopen(path, "rb+"));
    if (!image) {
        std::fputs("Rom n\xE3o encontrada.", stdout);
        return 1;
    }
    long size = -1;
    if (std::fseek(image.get(), 0, SEEK_END) == 0) {
        size = std::ftell(image.get());
    }
    if (size < 0 || std::fseek(image.get(), 0, SEEK_SET) != 0) {
        std::puts("Erro de leitura da rom.");
        return 1;
    }
    const long headerOffset = store::hasCopierHeader(static_cast<std::uint64_t>(size)) ? store::copierHeaderSize : 0;
    if (headerOffset) {
        std::puts("Rom com Header");
    }
    // Writing past the end would grow the file into something that is no longer the cartridge.
    if (size < headerOffset + static_cast<long>(store::regionOffset + store::regionSize)) {
        std::puts("A rom \xE9 pequena demais para a regi\xE3o dos gr\xE1"
                  "ficos; nada foi gravado.");
        return 1;
    }

    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const std::uint32_t address = blockAddresses[graphic];
        const std::uint8_t bytes[store::blockAddressSize] = {static_cast<std::uint8_t>(address),
                                                             static_cast<std::uint8_t>(address >> 8),
                                                             static_cast<std::uint8_t>(address >> 16)};
        if (!writeAt(image.get(), headerOffset + static_cast<long>(store::entryOffset(graphic)), bytes, sizeof bytes)) {
            std::puts("Erro de escrita.");
            return 1;
        }
    }
    if (!writeAt(image.get(), headerOffset + static_cast<long>(store::regionOffset), region.data(), region.size())) {
        std::puts("Erro de escrita.");
        return 1;
    }
    // Buffered bytes reach the file only here; a failure now is a failed write all the same.
    if (std::fclose(image.release()) != 0) {
        std::puts("Erro de escrita.");
        return 1;
    }
    std::puts("Arquivos comprimidos com sucesso!");
    return 0;
}

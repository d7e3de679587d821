// compressor's run: pack every graphic file into the region in memory, then write addresses and region.
#include "reinserter/reinserter.h"

#include "encoder/encoder.h"
#include "platform/platform.h"
#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole content of a file; nothing when it cannot be opened or read to its end. The buffer grows with the
// bytes actually read, never to the size that the seek reports: on some systems a folder opens like a file
// and seeking to its end reports an absurd size.
std::optional<Bytes> readWhole(const char* name) {
    const platform::File file = platform::openFile(name, "rb");
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    const auto total = static_cast<std::size_t>(length);
    Bytes bytes;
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

// Packing: reads every graphic file and packs the region in memory, printing for each graphic what became of
// its file and where the next block begins. A file that cannot be read gets an empty block. True when every
// file was read and every block fits, after the message that says otherwise.
bool packGraphics(store::RegionLayout& layout) {
    std::vector<Bytes> graphics(store::graphicCount);
    std::vector<bool> unreadable(store::graphicCount);
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        if (auto bytes = readWhole(platform::graphicPath(graphic).c_str())) {
            graphics[static_cast<std::size_t>(graphic)] = std::move(*bytes);
        } else {
            unreadable[static_cast<std::size_t>(graphic)] = true;
        }
    }
    layout = store::packRegion(graphics, encodeBlock);

    bool missing = false;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        if (unreadable[static_cast<std::size_t>(graphic)]) {
            // Reported, and the others still listed so that every missing file is named; the image stays untouched.
            std::puts("Erro de leitura");
            std::printf("Erro de compress\xE3o: %d\n", 1);
            missing = true;
        }
        if (graphic == layout.overflow) {
            std::puts("Compress\xE3o insuficiente.");
            return false;
        }
        const std::uint32_t posBuff =
            layout.blockAddresses[static_cast<std::size_t>(graphic)] +
            static_cast<std::uint32_t>(layout.blocks[static_cast<std::size_t>(graphic)].size());
        std::printf("posBuff: %06x\n", posBuff);
    }
    if (missing) {
        std::puts("Nada foi gravado na rom: faltam arquivos de gr\xE1"
                  "ficos.");
        return false;
    }
    return true;
}

// Writing: the image is opened once, for update, and gets the block addresses, then the whole region.
bool writeImage(const char* path, const store::RegionLayout& layout) {
    platform::File image = platform::openFile(path, "rb+");
    if (!image) {
        std::fputs("Rom n\xE3o encontrada.", stdout);
        return false;
    }
    long size = -1;
    if (std::fseek(image.get(), 0, SEEK_END) == 0) {
        size = std::ftell(image.get());
    }
    if (size < 0 || std::fseek(image.get(), 0, SEEK_SET) != 0) {
        std::puts("Erro de leitura da rom.");
        return false;
    }
    const long headerOffset = rom::hasCopierHeader(static_cast<std::uint64_t>(size)) ? rom::copierHeaderSize : 0;
    if (headerOffset) {
        std::puts("Rom com Header");
    }
    // Writing past the end would grow the file into something that is no longer the cartridge.
    if (size < headerOffset + static_cast<long>(store::regionOffset + store::regionSize)) {
        std::puts("A rom \xE9 pequena demais para a regi\xE3o dos gr\xE1"
                  "ficos; nada foi gravado.");
        return false;
    }

    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        std::uint8_t field[store::blockAddressSize];
        store::putBlockAddress(field, layout.blockAddresses[static_cast<std::size_t>(graphic)]);
        if (!writeAt(image.get(), headerOffset + static_cast<long>(store::entryOffset(graphic)), field, sizeof field)) {
            std::puts("Erro de escrita.");
            return false;
        }
    }
    const Bytes region = store::regionBytes(layout);
    if (!writeAt(image.get(), headerOffset + static_cast<long>(store::regionOffset), region.data(), region.size())) {
        std::puts("Erro de escrita.");
        return false;
    }
    // Buffered bytes reach the file only here; a failure now is a failed write all the same.
    if (std::fclose(image.release()) != 0) {
        std::puts("Erro de escrita.");
        return false;
    }
    return true;
}

} // namespace

int runReinserter(int argc, const char* const argv[]) {
    std::puts("Compressor v" GFX_VERSION);
    const char* path = platform::optionValue(argc, argv, 'o');
    if (argc != 3 || !path) {
        std::puts("Uso:\ncompressor.exe -o <rom>\n");
        return 1;
    }
    store::RegionLayout layout;
    if (!packGraphics(layout) || !writeImage(path, layout)) {
        return 1;
    }
    std::puts("Arquivos comprimidos com sucesso!");
    return 0;
}

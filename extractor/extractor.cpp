// descompressor's run: read the command line, load the image, unpack each graphic of the table to its file.
#include "extractor/extractor.h"

#include "rom/rom.h"
#include "store/store.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Longest image path we hold: what Rom::romPath takes.
constexpr std::size_t maxPathLength = sizeof(Rom::romPath) - 1;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void printUsage() {
    std::puts("Uso:\ndescompressor.exe -i <rom>\n");
}

// The path that follows the last "-i" (or any word that begins so); nullptr when none does.
const char* imagePath(int argc, const char* const argv[]) {
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == 'i' && i + 1 < argc) {
            path = argv[++i];
        }
    }
    return path;
}

void printBlockError(const char* fileName, std::uint32_t blockAddress, BlockStatus status) {
    if (status == BlockStatus::PastImageEnd) {
        std::printf("Erro: o bloco em %06x passa do fim da rom; %s n\xE3o foi gravado.\n", blockAddress, fileName);
    } else {
        std::printf("Erro: bloco corrompido em %06x (refer\xEAncia antes do in\xED"
                    "cio dos dados); %s n\xE3o foi "
                    "gravado.\n",
                    blockAddress, fileName);
    }
}

} // namespace

int runExtractor(int argc, const char* const argv[]) {
    Rom rom;
    std::puts("Descompressor v1.3");

    const char* path = imagePath(argc, argv);
    if (argc != 3 || !path) {
        printUsage();
        return 1;
    }
    if (std::strlen(path) > maxPathLength) {
        std::printf("Caminho da rom longo demais: o limite \xE9 de %d caracteres.\n", static_cast<int>(maxPathLength));
        return 1;
    }
    rom.setPath(path);
    if (rom.load() != 0) {
        std::puts("Arquivo n\xE3o encontrado.");
        return 1;
    }

    File log(std::fopen("log.txt", "w"));
    if (!log) {
        std::puts("Erro de escrita.");
        return 1;
    }

    char fileName[graphicFileNameSize];
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        graphicFileName(fileName, graphic);

        const std::uint32_t entry = store::entryAddress(graphic);
        rom.seek(entry, AddressMode::HiRom);
        if (rom.available() < store::entrySize) {
            std::printf("Erro: a entrada da tabela em %06x passa do fim da rom; %s n\xE3o foi gravado.\n", entry,
                        fileName);
            return 1;
        }
        const std::uint32_t blockAddress = rom.read24();
        const std::uint32_t unpackedSize = rom.read16();

        const DecodedBlock block = decodeBlock(rom, blockAddress, unpackedSize);
        if (block.status != BlockStatus::Sound) {
            printBlockError(fileName, blockAddress, block.status);
            return 1;
        }

        makeGraphicsFolder();
        File out(std::fopen(fileName, "wb"));
        if (!out) {
            std::printf("Erro de escrita de %s\n", fileName);
            return 1;
        }
        if (!block.output.empty()) {
            (void)std::fwrite(block.output.data(), 1, block.output.size(), out.get());
        }
        out.reset();

        std::fprintf(log.get(), "grafico_%03d.bin %06x %04x\n", graphic, blockAddress, block.compressedLength);
    }
    return 0;
}

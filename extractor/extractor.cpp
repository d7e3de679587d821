// descompressor's run: read the command line, load the image, unpack each graphic of the table to its file.
#include "extractor/extractor.h"

#include "platform/platform.h"
#include "rom/image_file.h"
#include "rom/rom.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "store/rom_block.h"
#include "store/store.h"
#include "workfolder/workfolder.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Longest image path we hold: what Rom::romPath takes.
constexpr std::size_t maxPathLength = sizeof(Rom::romPath) - 1;

void printUsage() {
    platform::printLine("Uso:\ndescompressor.exe -i <rom>\n");
}

void printBlockError(const char* fileName, std::uint32_t blockAddress, store::BlockStatus status) {
    if (status == store::BlockStatus::PastImageEnd) {
        platform::print("Erro: o bloco em %06x passa do fim da rom; %s n\xE3o foi gravado.\n", blockAddress, fileName);
    } else {
        platform::print("Erro: bloco corrompido em %06x (refer\xEAncia antes do in\xED"
                        "cio dos dados); %s n\xE3o foi gravado.\n",
                        blockAddress, fileName);
    }
}

// Writes one graphic file whole; false, after its message, when it cannot be created or written to its end.
bool writeGraphic(const char* fileName, const std::vector<std::uint8_t>& bytes) {
    workfolder::makeGraphicsFolder();
    platform::File out = platform::openFile(fileName, "wb");
    const bool written = out && platform::writeAll(out.get(), bytes) && platform::closeFile(out);
    if (!written) {
        platform::print("Erro de escrita de %s\n", fileName);
    }
    return written;
}

} // namespace

int runExtractor(int argc, const char* const argv[]) {
    platform::startProgram();
    Rom rom;
    platform::printLine("Descompressor v" GFX_VERSION);

    const std::optional<platform::ImageArgument> image = platform::imageArgument(argc, argv, 'i');
    if (!image) {
        printUsage();
        return 1;
    }
    // A folder that cannot be entered holds no image: the path as given then fails to open, and says so.
    const std::string imagePath = platform::enterFolder(image->folder) ? image->path : argv[1];
    const char* const path = imagePath.c_str();
    if (imagePath.size() > maxPathLength) {
        platform::print("Caminho da rom longo demais: o limite \xE9 de %d caracteres.\n",
                        static_cast<int>(maxPathLength));
        return 1;
    }
    rom.setPath(path);
    // The messages name the image as the user gave it (in the dropped form the program opens it by its name alone).
    const char* const given = argv[argc - 1];
    if (rom.load(given) != 0) {
        platform::printLine("Arquivo n\xE3o encontrado.");
        return 1;
    }
    // Before log.txt is opened: an image that cannot even hold the table leaves an earlier extraction alone.
    if (!rom::holdsGraphics(rom.size)) {
        workfolder::printBadImageSize(given, rom.size);
        return 1;
    }

    platform::File log = platform::openFile(workfolder::logName, "w");
    if (!log) {
        platform::printLine("Erro de escrita.");
        return 1;
    }

    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const std::string name = workfolder::graphicPath(graphic);
        const char* const fileName = name.c_str();

        rom.seek(store::entryAddress(graphic), AddressMode::HiRom);
        const std::uint32_t blockAddress = rom.read24();
        const std::uint32_t unpackedSize = rom.read16();

        const store::DecodedBlock block = store::decodeBlock(rom, blockAddress, unpackedSize);
        if (block.status != store::BlockStatus::Ok) {
            printBlockError(fileName, blockAddress, block.status);
            return 1;
        }
        if (!writeGraphic(fileName, block.output)) {
            return 1;
        }
        if (std::fputs(workfolder::logLine(graphic, {blockAddress, block.compressedLength}).c_str(), log.get()) ==
            EOF) {
            platform::printLine("Erro de escrita.");
            return 1;
        }
    }
    // The log's last lines reach the file only now; a failure here is a failed write all the same.
    if (!platform::closeFile(log)) {
        platform::printLine("Erro de escrita.");
        return 1;
    }
    return 0;
}

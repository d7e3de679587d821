// compressor's run: read the graphic files (helper threads encode them as they come) and the image, pack them into
// the region in memory (compactly when the classic layout does not fit), check the blocks, then build the new
// image in memory and put it in the old one's place whole.
#include "reinserter/reinserter.h"

#include "encoder/pool.h"
#include "platform/platform.h"
#include "rom/checksum.h"
#include "rom/image.h"
#include "rom/image_file.h"
#include "store/cartridge.h"
#include "store/format.h"
#include "store/store.h"
#include "workfolder/workfolder.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The graphic files as read: each graphic's bytes, viewed in `contents`, where files with the same bytes share
// one copy of them.
struct GraphicFiles {
    std::vector<Bytes> contents;
    std::vector<store::Graphic> graphics = std::vector<store::Graphic>(store::graphicCount);
    std::vector<bool> missing = std::vector<bool>(store::graphicCount); // files that could not be read
    store::Twins twins{}; // for each graphic, the earlier one with the same bytes, once all are read
    bool anyMissing() const { return std::find(missing.begin(), missing.end(), true) != missing.end(); }
};

std::string fileName(int graphic) {
    return workfolder::graphicFileName(graphic);
}

using workfolder::byteCount;

void printCannotFit(int graphic, std::uint64_t length, std::uint64_t excess) {
    platform::printLine("Compress\xE3o insuficiente.");
    platform::print("%s tem %s: nem comprimido ao m\xE1ximo caberia, os gr\xE1"
                    "ficos passariam pelo menos %s do fim da regi\xE3o.\n",
                    fileName(graphic).c_str(), byteCount(length).c_str(), byteCount(excess).c_str());
}

// Reads every graphic file. A file that cannot be opened or read to its end counts as missing and is reported
// with the packing. A file that cannot fit even if every block took the fewest bytes its length allows (see
// smallestBlockSize; a file with the bytes of an earlier one takes none) is refused before it is read, so no
// more than what can fit is ever held: false, after the message.
bool readGraphics(GraphicFiles& files, encoder::EncoderPool& greedyPool) {
    files.contents.reserve(store::graphicCount);
    std::uint64_t fewest = 0; // region bytes that the distinct contents read so far take at the very least
    std::uint64_t least = 0;  // the same with the file being read
    Bytes bytes;
    bool refused = false;
    const bool whole = workfolder::readGraphicFiles(
        UINT64_MAX,
        [&](int graphic, std::uint64_t length) -> std::optional<std::span<std::uint8_t>> {
            least = fewest + store::smallestBlockSize(length);
            const bool mayBeATwin = std::any_of(files.contents.begin(), files.contents.end(),
                                                [&](const Bytes& content) { return content.size() == length; });
            if (least > store::regionSize && !mayBeATwin) {
                printCannotFit(graphic, length, least - store::regionSize);
                refused = true;
                return std::nullopt;
            }
            bytes = Bytes(static_cast<std::size_t>(length));
            return std::span(bytes);
        },
        [&](int graphic, const std::string&, const platform::WholeRead& reading) {
            const auto at = static_cast<std::size_t>(graphic);
            if (refused) {
                return false;
            }
            if (reading.outcome != platform::WholeRead::Outcome::Read) {
                files.missing[at] = true;
                return true;
            }
            files.graphics[at] = bytes;
            if (const int twin = store::twinOf(files.graphics, at); twin >= 0) {
                files.graphics[at] = files.graphics[static_cast<std::size_t>(twin)];
                return true;
            }
            if (least > store::regionSize) {
                printCannotFit(graphic, bytes.size(), least - store::regionSize);
                return false;
            }
            fewest = least;
            files.contents.push_back(std::move(bytes));
            files.graphics[at] = files.contents.back();
            greedyPool.add(files.graphics[at]);
            return true;
        });
    if (whole) {
        files.twins = store::twinsOf(files.graphics);
    }
    return whole;
}

// The classic layout: every block the greedy one, one for each graphic, most of them made by `greedyPool` while the
// files were read. A missing file gets an empty block.
store::RegionLayout classicLayout(const GraphicFiles& files, encoder::EncoderPool& greedyPool) {
    return store::layOut(greedyPool.takeAll(store::withoutTwins(files.graphics, files.twins)), files.twins);
}

// The compact layout: the smallest blocks, and one block for files with the same bytes, made on a few threads.
store::RegionLayout compactLayout(const GraphicFiles& files, unsigned threads) {
    return store::layOut(
        encoder::encodeAll(store::withoutTwins(files.graphics, files.twins), encoder::Parse::smallest, threads),
        files.twins, store::Sharing::Identical);
}

// Prints, for each graphic in turn, what became of its file and where the next block begins, up to the first
// block that does not fit.
void printProgress(const GraphicFiles& files, const store::RegionLayout& layout) {
    std::uint32_t next = store::regionAddress;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const auto at = static_cast<std::size_t>(graphic);
        if (files.missing[at]) {
            platform::printLine("Erro de leitura");
            platform::print("Erro de compress\xE3o: %d\n", 1);
        }
        if (graphic == layout.overflow) {
            return;
        }
        if (const int twin = layout.sharedTwin[at]; twin >= 0) {
            platform::print("%s \xE9 igual a %s: usa o mesmo bloco.\n", fileName(graphic).c_str(),
                            fileName(twin).c_str());
        } else {
            next = layout.blockAddresses[at] + static_cast<std::uint32_t>(layout.blocks[at].size());
        }
        platform::print("posBuff: %06x\n", next);
    }
}

// The table keeps each graphic's unpacked size, and the game reads exactly that many bytes: every file of
// another length is named. When not one file has its entry's size, the image is not the one these files came
// from: false, after the message.
bool checkSizes(const GraphicFiles& files, std::span<const std::uint8_t> cartridge) {
    std::vector<int> differing;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const std::uint32_t unpacked = store::unpackedSizeAt(cartridge.data() + store::entryOffset(graphic));
        if (files.graphics[static_cast<std::size_t>(graphic)].size() != unpacked) {
            differing.push_back(graphic);
        }
    }
    if (differing.size() == static_cast<std::size_t>(store::graphicCount)) {
        platform::print("Nenhum dos %d arquivos de gr\xE1"
                        "ficos tem o tamanho que a tabela da rom diz: esta n\xE3o \xE9 a rom de onde eles sa\xED"
                        "ram. Nada foi gravado.\n",
                        store::graphicCount);
        return false;
    }
    for (const int graphic : differing) {
        const std::uint32_t unpacked = store::unpackedSizeAt(cartridge.data() + store::entryOffset(graphic));
        const std::uint64_t length = files.graphics[static_cast<std::size_t>(graphic)].size();
        const std::string has = byteCount(length);
        const std::string says = byteCount(unpacked);
        if (length > unpacked) {
            platform::print("Aviso: %s tem %s, mas a tabela da rom diz %s: o jogo l\xEA s\xF3 %s.\n",
                            fileName(graphic).c_str(), has.c_str(), says.c_str(), says.c_str());
        } else {
            platform::print("Aviso: %s tem %s, mas a tabela da rom diz %s: o jogo l\xEA %s e passa do fim do bloco, "
                            "mostrando lixo.\n",
                            fileName(graphic).c_str(), has.c_str(), says.c_str(), says.c_str());
        }
    }
    return true;
}

// Where no new file can be made beside the image, it is updated in place: the table, the region and, when it was
// updated, the header's checksum.
bool writeInPlace(const char* path, std::span<const std::uint8_t> image, std::size_t header, bool checksum) {
    // An interruption meanwhile waits for the writing to end, so as not to leave the image cut short; the run then
    // ends with exit code 1.
    const platform::InterruptionDeferral deferral;
    platform::File file = platform::openFile(path, "rb+");
    if (!file) {
        return false;
    }
    const auto write = [&](std::size_t offset, std::size_t count) {
        return std::fseek(file.get(), static_cast<long>(header + offset), SEEK_SET) == 0 &&
               platform::writeAll(file.get(), image.subspan(header + offset, count));
    };
    return write(store::tableOffset, store::entrySize * static_cast<std::size_t>(store::graphicCount)) &&
           write(store::regionOffset, store::regionSize) && (!checksum || write(rom::checksumComplementOffset, 4)) &&
           platform::closeFile(file);
}

// The image as read before the packing, so that the reading overlaps the encoding: its bytes, or what kept them
// from being read, which the writing reports in its turn.
struct ReadImage {
    enum class Outcome { Read, NotFound, ReadError, BadSize };
    Outcome outcome = Outcome::NotFound;
    std::uint64_t size = 0;
    Bytes bytes;
};

// Reads the image whole; it is opened for update, as it will be written, and closed again. A file of a size that
// no cartridge image has is not read.
ReadImage readImage(const char* path) {
    ReadImage read;
    const platform::File file = platform::openFile(path, "rb+");
    if (!file) {
        return read;
    }
    const rom::ImageRead whole = rom::readImage(file.get(), true, [&read](std::uint32_t size) {
        read.bytes.resize(size);
        return std::span(read.bytes);
    });
    read.size = whole.size;
    switch (whole.outcome) {
    case rom::ImageRead::Outcome::Read:
        read.outcome = ReadImage::Outcome::Read;
        break;
    case rom::ImageRead::Outcome::Unreadable:
        read.outcome = ReadImage::Outcome::ReadError;
        break;
    case rom::ImageRead::Outcome::BadSize:
        read.outcome = ReadImage::Outcome::BadSize;
        break;
    }
    return read;
}

// What writing the image did: whether the new image is in place, and the header checksum it was given when the
// old one held.
struct Written {
    bool done = false;
    std::optional<std::uint16_t> checksum;
};

// Writing: checks the image read before the packing against the files, lays the region and the block addresses
// into it in memory, with a true header checksum if the old one was, and puts the new image in the old one's
// place. Not done, after the message, on any failure, the image's reading included; the image is then as it was.
Written writeImage(const char* path, const char* given, ReadImage& read, const GraphicFiles& files,
                   const store::RegionLayout& layout) {
    switch (read.outcome) {
    case ReadImage::Outcome::Read:
        break;
    case ReadImage::Outcome::NotFound:
        platform::printText("Rom n\xE3o encontrada.");
        return {};
    case ReadImage::Outcome::ReadError:
        platform::printLine("Erro de leitura da rom.");
        return {};
    case ReadImage::Outcome::BadSize:
        workfolder::printBadImageSize(given, read.size);
        return {};
    }
    Bytes& image = read.bytes;
    const std::size_t header = rom::headerBytesOf(image.size());
    if (header) {
        platform::printLine("Rom com Header");
    }
    const std::span<std::uint8_t> cartridge = std::span(image).subspan(header);
    // Writing past the end would grow the file into something that is no longer the cartridge.
    if (!rom::holdsRegion(cartridge.size())) {
        platform::printLine("A rom \xE9 pequena demais para a regi\xE3o dos gr\xE1"
                            "ficos; nada foi gravado.");
        return {};
    }
    if (!checkSizes(files, cartridge)) {
        return {};
    }
    // A checksum that did not hold is someone's choice, or of another layout: it stays as it is.
    const bool checksumHeld = rom::checksumHolds(cartridge);
    store::layRegion(cartridge, layout);
    Written written;
    if (checksumHeld) {
        written.checksum = rom::putChecksum(cartridge);
    }
    // A run whose report is already lost fails: better the old image than a new one the user was not told of.
    if (!platform::outputIntact()) {
        return {};
    }

    switch (platform::replaceFile(path, image)) {
    case platform::Replacement::Done:
        written.done = true;
        return written;
    case platform::Replacement::NoNewFile:
        if (writeInPlace(path, image, header, checksumHeld)) {
            written.done = true;
            return written;
        }
        break;
    case platform::Replacement::Failed:
        break;
    }
    platform::printLine("Erro de escrita.");
    return {};
}

} // namespace

unsigned packingThreads() {
    return std::clamp(platform::usableProcessors(), 1u, encoder::EncoderPool::mostUsefulThreads);
}

int runReinserter(int argc, const char* const argv[]) {
    platform::startProgram();
    platform::printLine("Compressor v" GFX_VERSION);
    const std::optional<platform::ImageArgument> argument = platform::imageArgument(argc, argv, 'o');
    if (!argument) {
        platform::printLine("Uso:\ncompressor.exe -o <rom>\n");
        return 1;
    }
    // A folder that cannot be entered holds no image: the path as given then fails to open, and says so.
    const std::string imagePath = platform::enterFolder(argument->folder) ? argument->path : argv[1];
    const char* const path = imagePath.c_str();
    const unsigned threads = packingThreads();
    GraphicFiles files;
    ReadImage image;
    store::RegionLayout layout;
    {
        // The greedy blocks are made on helper threads while the files and the image are read.
        encoder::EncoderPool greedyPool(encoder::Parse::greedy, threads);
        if (!readGraphics(files, greedyPool)) {
            return 1;
        }
        image = readImage(path);
        layout = classicLayout(files, greedyPool);
    }
    const bool compact = !layout.fits();
    if (compact) {
        platform::print("O arranjo cl\xE1ssico n\xE3o cabe na regi\xE3o: passaria %s do fim. Tentando o arranjo "
                        "compacto (blocos m\xEDnimos, e um s\xF3 bloco para arquivos iguais).\n",
                        byteCount(layout.needed - store::regionSize).c_str());
        layout = compactLayout(files, threads);
    }
    printProgress(files, layout);
    if (!layout.fits()) {
        platform::printLine("Compress\xE3o insuficiente.");
        platform::print("Nem no arranjo compacto os gr\xE1"
                        "ficos cabem: passariam %s do fim da regi\xE3o.\n",
                        byteCount(layout.needed - store::regionSize).c_str());
        return 1;
    }
    if (files.anyMissing()) {
        workfolder::printMissing(files.missing);
        return 1;
    }
    // Every block must give its file back before the image is touched: a fault of the encoder stops here.
    const int unfaithful = store::firstUnfaithfulBlock(files.graphics, files.twins, layout);
    if (unfaithful != store::graphicCount) {
        platform::print("Erro interno: o bloco de %s n\xE3o reproduz o arquivo. Nada foi gravado na rom.\n",
                        fileName(unfaithful).c_str());
        return 1;
    }
    // The messages name the image as the user gave it (in the dropped form the program opens it by its name alone).
    const Written written = writeImage(path, argv[argc - 1], image, files, layout);
    if (!written.done) {
        return 1;
    }
    if (compact) {
        platform::print("Gravado no arranjo compacto: os gr\xE1"
                        "ficos terminam em %06x e sobram %s da regi\xE3o.\n",
                        store::regionAddress + layout.used, byteCount(store::regionSize - layout.used).c_str());
    }
    if (written.checksum) {
        platform::print("Checksum do cabe\xE7"
                        "alho atualizado: %04x.\n",
                        static_cast<unsigned>(*written.checksum));
    }
    platform::printLine("Arquivos comprimidos com sucesso!");
    return 0;
}

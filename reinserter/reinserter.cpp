// compressor's run: read the graphic files (helper threads encode them as they come) and the image, pack them into
// the region in memory (compactly when the classic layout does not fit), check the blocks, then build the new
// image in memory and put it in the old one's place whole.
#include "reinserter/reinserter.h"

#include "encoder/encoder.h"
#include "platform/platform.h"
#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <memory>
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
    bool anyMissing() const { return std::find(missing.begin(), missing.end(), true) != missing.end(); }
};

std::string fileName(int graphic) {
    return platform::graphicFileName(graphic);
}

// "1 byte", "2 bytes".
std::string byteCount(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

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
bool readGraphics(GraphicFiles& files, store::EncodeAhead& ahead) {
    files.contents.reserve(store::graphicCount);
    std::uint64_t fewest = 0; // region bytes that the distinct contents read so far take at the very least
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const auto at = static_cast<std::size_t>(graphic);
        const platform::File file = platform::openFile(platform::graphicPath(graphic).c_str(), "rb");
        const std::int64_t size = file ? platform::regularFileSize(file.get()) : -1;
        if (size < 0) {
            files.missing[at] = true;
            continue;
        }
        const auto length = static_cast<std::uint64_t>(size);
        const std::uint64_t least = fewest + store::smallestBlockSize(length);
        const bool mayBeACopy = std::any_of(files.contents.begin(), files.contents.end(),
                                            [&](const Bytes& content) { return content.size() == length; });
        if (least > store::regionSize && !mayBeACopy) {
            printCannotFit(graphic, length, least - store::regionSize);
            return false;
        }
        Bytes bytes(static_cast<std::size_t>(length));
        if (!platform::readExactly(file.get(), bytes)) {
            files.missing[at] = true;
            continue;
        }
        const auto copy = std::find(files.contents.begin(), files.contents.end(), bytes);
        if (copy != files.contents.end()) {
            files.graphics[at] = *copy;
            continue;
        }
        if (least > store::regionSize) {
            printCannotFit(graphic, length, least - store::regionSize);
            return false;
        }
        fewest = least;
        files.contents.push_back(std::move(bytes));
        files.graphics[at] = files.contents.back();
        ahead.add(files.graphics[at]);
    }
    return true;
}

// Names the missing files, the first few of them when there are many.
void printMissing(const GraphicFiles& files) {
    constexpr int named = 10;
    std::string names;
    int count = 0;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        if (files.missing[static_cast<std::size_t>(graphic)] && count++ < named) {
            names += (names.empty() ? "" : ", ") + fileName(graphic);
        }
    }
    if (count > named) {
        names += " e mais " + std::to_string(count - named);
    }
    platform::print("Nada foi gravado na rom: faltam arquivos de gr\xE1"
                    "ficos: %s.\n",
                    names.c_str());
}

// Prints, for each graphic in turn, what became of its file and where the next block begins, up to the first
// block that does not fit: false there.
bool printLayout(const GraphicFiles& files, const store::RegionLayout& layout) {
    std::uint32_t next = store::regionAddress;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        const auto at = static_cast<std::size_t>(graphic);
        if (files.missing[at]) {
            platform::printLine("Erro de leitura");
            platform::print("Erro de compress\xE3o: %d\n", 1);
        }
        if (graphic == layout.overflow) {
            return false;
        }
        if (const int twin = layout.sharedWith[at]; twin >= 0) {
            platform::print("%s \xE9 igual a %s: usa o mesmo bloco.\n", fileName(graphic).c_str(),
                            fileName(twin).c_str());
        } else {
            next = layout.blockAddresses[at] + static_cast<std::uint32_t>(layout.blocks[at].size());
        }
        platform::print("posBuff: %06x\n", next);
    }
    return true;
}

// For each thread that packs, an encoder of its own, and so one set of search tables for every graphic that the
// thread packs; `encodeWith(encoder, graphic)` gives the block.
template <class EncodeWith> store::MakeEncode encoders(EncodeWith encodeWith) {
    return [encodeWith] {
        return [encoder = std::make_shared<Encoder>(), encodeWith](store::Graphic graphic) {
            return encodeWith(*encoder, graphic);
        };
    };
}

store::MakeEncode greedyEncoders() {
    return encoders([](Encoder& encoder, store::Graphic graphic) { return encoder.encode(graphic); });
}

// Packing, in memory. The classic layout first: every block the greedy one, one for each graphic, most of them
// made by `ahead` while the files were read. When it does not fit, the compact one: the smallest blocks, and one
// block for files with the same bytes, made on a few threads. A missing file gets an empty block. True, with
// `compact` saying which layout it is, when every block fits and no file is missing; false after the message
// that says otherwise.
bool packGraphics(const GraphicFiles& files, store::EncodeAhead& ahead, store::RegionLayout& layout, bool& compact) {
    layout = store::packRegion(files.graphics, [&ahead](store::Graphic graphic) { return ahead.take(graphic); });
    compact = !layout.fits();
    if (compact) {
        platform::print("O arranjo cl\xE1ssico n\xE3o cabe na regi\xE3o: passaria %s do fim. Tentando o arranjo "
                        "compacto (blocos m\xEDnimos, e um s\xF3 bloco para arquivos iguais).\n",
                        byteCount(layout.needed - store::regionSize).c_str());
        layout = store::packRegion(files.graphics, encoders([](Encoder& encoder, store::Graphic graphic) {
                                       return encoder.encodeSmallest(graphic);
                                   }),
                                   store::Sharing::Identical, store::packingThreads());
    }
    if (!printLayout(files, layout)) {
        platform::printLine("Compress\xE3o insuficiente.");
        platform::print("Nem no arranjo compacto os gr\xE1"
                        "ficos cabem: passariam %s do fim da regi\xE3o.\n",
                        byteCount(layout.needed - store::regionSize).c_str());
        return false;
    }
    if (files.anyMissing()) {
        printMissing(files);
        return false;
    }
    return true;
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

// Where no new file can be made beside the image, it is updated in place: the table and the region.
bool writeInPlace(const char* path, std::span<const std::uint8_t> image, std::size_t header) {
    platform::File file = platform::openFile(path, "rb+");
    if (!file) {
        return false;
    }
    const std::size_t table = header + store::tableOffset;
    const std::size_t region = header + store::regionOffset;
    const std::size_t tableBytes = store::entrySize * static_cast<std::size_t>(store::graphicCount);
    return std::fseek(file.get(), static_cast<long>(table), SEEK_SET) == 0 &&
           platform::writeAll(file.get(), image.subspan(table, tableBytes)) &&
           std::fseek(file.get(), static_cast<long>(region), SEEK_SET) == 0 &&
           platform::writeAll(file.get(), image.subspan(region, store::regionSize)) && platform::closeFile(file);
}

// The image as read before the packing, so that the reading overlaps the encoding: its bytes, or what kept them
// from being read, which the writing reports in its turn.
struct ReadImage {
    enum class Outcome { Read, NotFound, ReadError, BadSize };
    Outcome outcome = Outcome::NotFound;
    std::uint64_t size = 0;
    Bytes bytes;
};

// Reads the image whole; it is opened for update, as it will be written, and closed again.
ReadImage readImage(const char* path) {
    ReadImage read;
    const platform::File file = platform::openFile(path, "rb+");
    if (!file) {
        return read;
    }
    const std::int64_t size = platform::regularFileSize(file.get());
    read.outcome = ReadImage::Outcome::ReadError;
    if (size < 0 || size > UINT32_MAX) {
        return read;
    }
    read.size = static_cast<std::uint64_t>(size);
    if (!rom::isImageSize(read.size) || !store::holdsTable(read.size)) {
        read.outcome = ReadImage::Outcome::BadSize;
        return read;
    }
    read.bytes.resize(static_cast<std::size_t>(size));
    if (platform::readExactly(file.get(), read.bytes)) {
        read.outcome = ReadImage::Outcome::Read;
    }
    return read;
}

// Writing: checks the image read before the packing against the files, lays the region and the block addresses
// into it in memory, and puts the new image in the old one's place. False, after the message, on any failure,
// the image's reading included; the image is then as it was.
bool writeImage(const char* path, ReadImage& read, const GraphicFiles& files, const store::RegionLayout& layout) {
    switch (read.outcome) {
    case ReadImage::Outcome::Read:
        break;
    case ReadImage::Outcome::NotFound:
        platform::printText("Rom n\xE3o encontrada.");
        return false;
    case ReadImage::Outcome::ReadError:
        platform::printLine("Erro de leitura da rom.");
        return false;
    case ReadImage::Outcome::BadSize:
        platform::printBadImageSize(path, read.size);
        return false;
    }
    Bytes& image = read.bytes;
    const std::size_t header = rom::hasCopierHeader(image.size()) ? rom::copierHeaderSize : 0;
    if (header) {
        platform::printLine("Rom com Header");
    }
    const std::span<std::uint8_t> cartridge = std::span(image).subspan(header);
    // Writing past the end would grow the file into something that is no longer the cartridge.
    if (cartridge.size() < store::regionOffset + store::regionSize) {
        platform::printLine("A rom \xE9 pequena demais para a regi\xE3o dos gr\xE1"
                            "ficos; nada foi gravado.");
        return false;
    }
    if (!checkSizes(files, cartridge)) {
        return false;
    }
    store::layRegion(cartridge, layout);
    // A run whose report is already lost fails: better the old image than a new one the user was not told of.
    if (!platform::outputIntact()) {
        return false;
    }

    switch (platform::replaceFile(path, image)) {
    case platform::Replacement::Done:
        return true;
    case platform::Replacement::NoNewFile:
        if (writeInPlace(path, image, header)) {
            return true;
        }
        break;
    case platform::Replacement::Failed:
        break;
    }
    platform::printLine("Erro de escrita.");
    return false;
}

} // namespace

int runReinserter(int argc, const char* const argv[]) {
    platform::startProgram();
    platform::printLine("Compressor v" GFX_VERSION);
    const char* path = platform::optionValue(argc, argv, 'o');
    if (argc != 3 || !path) {
        platform::printLine("Uso:\ncompressor.exe -o <rom>\n");
        return 1;
    }
    GraphicFiles files;
    // The greedy blocks are made on helper threads while the files are read.
    store::EncodeAhead ahead(greedyEncoders(), store::packingThreads() - 1);
    store::RegionLayout layout;
    bool compact = false;
    if (!readGraphics(files, ahead)) {
        return 1;
    }
    // While the helpers encode.
    ReadImage image = readImage(path);
    if (!packGraphics(files, ahead, layout, compact)) {
        return 1;
    }
    // Every block must give its file back before the image is touched: a fault of the encoder stops here.
    const int unfaithful = store::firstUnfaithfulBlock(files.graphics, layout);
    if (unfaithful != store::graphicCount) {
        platform::print("Erro interno: o bloco de %s n\xE3o reproduz o arquivo. Nada foi gravado na rom.\n",
                        fileName(unfaithful).c_str());
        return 1;
    }
    if (!writeImage(path, image, files, layout)) {
        return 1;
    }
    if (compact) {
        platform::print("Gravado no arranjo compacto: os gr\xE1"
                        "ficos terminam em %06x e sobram %s da regi\xE3o.\n",
                        store::regionAddress + layout.used, byteCount(store::regionSize - layout.used).c_str());
    }
    platform::printLine("Arquivos comprimidos com sucesso!");
    return 0;
}

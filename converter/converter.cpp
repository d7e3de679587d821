// conversor's run: graphic files to PNG sheets beside them, PNG sheets back into the graphic files, and the
// preview page of all graphics.
#include "converter/converter.h"

#include "converter/preview.h"
#include "converter/sheets.h"
#include "platform/platform.h"
#include "store/format.h"
#include "tiles/tiles.h"
#include "workfolder/workfolder.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void printUsage() {
    platform::printLine("Uso:\n"
                        "conversor.exe -png <2|4|8> [arquivo.bin ...]\n"
                        "conversor.exe -bin <2|4|8> [arquivo.png ...]\n"
                        "conversor.exe -previa\n");
}

using workfolder::byteCount;

// Letters of the ASCII alphabet in the other case; every other byte (of a UTF-8 name, say) as it is.
char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `name` ends with `extension` (".bin"), in any case: names from Windows often come in capitals.
bool hasExtension(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (lowerCase(end[i]) != extension[i]) {
            return false;
        }
    }
    return true;
}

// `name`, which hasExtension finds to end with an extension as long as `extension`, with `extension` in its place,
// each letter in the case of the one it replaces (G.PNG gives G.BIN, g.Png g.Bin): so the file beside is found
// on a system whose names tell the cases apart.
std::string withExtension(const std::string& name, std::string_view extension) {
    std::string result = name;
    const std::size_t start = name.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char given = name[start + i];
        result[start + i] = given >= 'A' && given <= 'Z' ? upperCase(extension[i]) : extension[i];
    }
    return result;
}

// The largest file that conversor reads: 256 times the largest graphic file that descompressor writes (65535 bytes),
// room for the other tile files that users convert, and small enough that the pictures and sheets of such a file fit
// in the memory of any machine it runs on. A larger file is refused before it is read.
constexpr std::uint64_t largestFile = std::uint64_t{16} << 20;

using Read = platform::WholeRead::Outcome;

// Reads a file whole, at most largestFile bytes, into `bytes`.
platform::WholeRead readWhole(const std::string& path, Bytes& bytes) {
    return platform::readFileWhole(path.c_str(), "rb", largestFile, platform::storageIn(bytes));
}

// Says why a file could not be read whole.
void printReadFailure(const std::string& path, const platform::WholeRead& reading) {
    switch (reading.outcome) {
    case Read::Read:
        return;
    case Read::Missing:
        platform::print("Arquivo n\xE3o encontrado: %s\n", path.c_str());
        return;
    case Read::CannotOpen:
        platform::print(
            "N\xE3o foi poss\xEDvel abrir %s: o arquivo existe, mas falta permiss\xE3o para l\xEA-lo ou outro "
            "programa o bloqueia.\n",
            path.c_str());
        return;
    case Read::NotRegular:
        platform::print("%s n\xE3o \xE9 um arquivo comum (\xE9 uma pasta ou um dispositivo).\n", path.c_str());
        return;
    case Read::TooLarge:
        platform::print(
            "%s tem %llu bytes, mais que o limite de 16 MiB (%llu bytes) do conversor: o arquivo n\xE3o foi "
            "lido.\n",
            path.c_str(), static_cast<unsigned long long>(reading.size), static_cast<unsigned long long>(largestFile));
        return;
    case Read::Declined:
    case Read::Short:
        platform::print("Erro de leitura de %s\n", path.c_str());
        return;
    }
}

// Reads a file whole; false, after the message, when it cannot be.
bool readFile(const std::string& path, Bytes& bytes) {
    const platform::WholeRead reading = readWhole(path, bytes);
    printReadFailure(path, reading);
    return reading.outcome == Read::Read;
}

// Writes a file whole, a new one or one that is there (see platform::writeFileWhole); false when it could not be, and
// the file is then as it was, or not there.
bool putFile(const std::string& path, const Bytes& bytes) {
    return platform::writeFileWhole(path.c_str(), bytes) == platform::Replacement::Done;
}

// One graphic file to the PNG beside it; false, after the message, when it was not converted. A file without a
// whole tile has nothing to draw: it is named, and counts as done.
bool toPng(const std::string& binPath, int bitsPerPixel) {
    if (!hasExtension(binPath, ".bin")) {
        platform::print("%s n\xE3o termina em .bin: nada foi convertido.\n", binPath.c_str());
        return false;
    }
    Bytes bytes;
    if (!readFile(binPath, bytes)) {
        return false;
    }
    const std::string pngPath = withExtension(binPath, ".png");
    const std::size_t tiles = tiles::wholeTiles(bytes.size(), bitsPerPixel);
    if (tiles == 0) {
        platform::print("%s tem %s, menos que um tile de %d bpp (%s): nenhum PNG foi gravado.\n", binPath.c_str(),
                        byteCount(bytes.size()).c_str(), bitsPerPixel,
                        byteCount(tiles::tileBytes(bitsPerPixel)).c_str());
        return true;
    }
    const std::optional<Bytes> png = sheets::pngOf(bytes, bitsPerPixel);
    if (!png || !putFile(pngPath, *png)) {
        platform::print("Erro de escrita de %s\n", pngPath.c_str());
        return false;
    }
    const std::size_t rest = bytes.size() - tiles * tiles::tileBytes(bitsPerPixel);
    platform::print("%s gravado: %llu tiles de %d bpp, %ux%llu pixels.\n", pngPath.c_str(),
                    static_cast<unsigned long long>(tiles), bitsPerPixel, tiles::sheetWidth,
                    static_cast<unsigned long long>(tiles::sheetHeight(tiles)));
    if (rest > 0) {
        platform::print("  Os \xFAltimos %s de %s n\xE3o formam um tile inteiro: ficam fora do PNG, e -bin os "
                        "mant\xE9m como est\xE3o.\n",
                        byteCount(rest).c_str(), binPath.c_str());
    }
    return true;
}

// Why a PNG cannot be read, as a message says it; no text holds a '%'.
const char* damageText(png::Status status) {
    switch (status) {
    case png::Status::Sound:
        break;
    case png::Status::NoSignature:
        return "n\xE3o come\xE7"
               "a com a assinatura de um PNG";
    case png::Status::Truncated:
        return "termina antes do fim do PNG (o arquivo foi cortado)";
    case png::Status::BadCrc:
        return "tem um bloco que n\xE3o confere com seu CRC (o arquivo foi danificado)";
    case png::Status::BadChunk:
        return "tem um bloco de tamanho, tipo ou posi\xE7\xE3o que o formato PNG n\xE3o permite";
    case png::Status::BadHeader:
        return "tem um cabe\xE7"
               "alho (IHDR) que o formato PNG n\xE3o permite";
    case png::Status::BadPalette:
        return "tem uma paleta (PLTE ou tRNS) que falta ou que o formato PNG n\xE3o permite";
    case png::Status::TooLarge:
        return "diz ter mais pixels do que seus dados comprimidos podem conter";
    case png::Status::BadPixelData:
        return "tem os dados comprimidos dos pixels danificados ou de tamanho errado";
    case png::Status::BadFilter:
        return "tem uma linha de pixels com um filtro que o formato PNG n\xE3o tem";
    case png::Status::IndexOutsidePalette:
        return "tem um pixel que usa uma entrada que a paleta n\xE3o tem";
    }
    return "";
}

// A colour as the message shows it: #RRGGBB, or #RRRRGGGGBBBB for a picture of 16-bit channels.
std::string colourText(const png::Colour& colour, bool sixteenBits) {
    char text[16];
    if (sixteenBits) {
        std::snprintf(text, sizeof text, "#%04X%04X%04X", colour.red, colour.green, colour.blue);
    } else {
        std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
    }
    return text;
}

// Says why a PNG was refused for the graphic file of `binLength` bytes at `binPath`.
void printRefusal(const sheets::FromPng& result, const std::string& pngPath, const std::string& binPath,
                  std::size_t binLength, int bitsPerPixel) {
    using Outcome = sheets::FromPng::Outcome;
    const char* path = pngPath.c_str();
    const char* bin = binPath.c_str();
    switch (result.outcome) {
    case Outcome::Done:
        return;
    case Outcome::Damaged:
        // The reason is part of the format: arguments are in the platform's form of names, the texts are not.
        platform::print((std::string("%s ") + damageText(result.damage) + "; %s n\xE3o foi alterado.\n").c_str(), path,
                        bin);
        return;
    case Outcome::BadRecord:
        platform::print("%s tem o registro do conversor (o bloco tEXt \"%s\") danificado; %s n\xE3o foi alterado.\n",
                        path, sheets::textKeyword, bin);
        return;
    case Outcome::NoTiles:
        platform::print("%s tem menos que um tile de %d bpp: n\xE3o h\xE1 pixels a converter; %s n\xE3o foi "
                        "alterado.\n",
                        bin, bitsPerPixel, bin);
        return;
    case Outcome::OtherDepth:
        platform::print("%s foi feito com -png %d, n\xE3o %d: use conversor -bin %d; %s n\xE3o foi alterado.\n", path,
                        result.recorded.bitsPerPixel, bitsPerPixel, result.recorded.bitsPerPixel, bin);
        return;
    case Outcome::OtherLength:
        platform::print("%s foi feito de um arquivo de %s, mas %s tem %s: n\xE3o \xE9 o PNG deste arquivo; %s n\xE3o "
                        "foi alterado.\n",
                        path, byteCount(result.recorded.length).c_str(), bin, byteCount(binLength).c_str(), bin);
        return;
    case Outcome::OtherSize:
        platform::print("%s tem %ux%u pixels, mas %s em %d bpp precisa de %ux%llu; %s n\xE3o foi alterado.\n", path,
                        result.width, result.height, bin, bitsPerPixel, tiles::sheetWidth,
                        static_cast<unsigned long long>(result.neededHeight), bin);
        return;
    case Outcome::NotGrey:
    case Outcome::NotOpaque:
        break;
    }
    const std::string colour = colourText(result.colour, result.sixteenBits);
    const std::string entry = result.indexed ? ", entrada " + std::to_string(result.index) + " da paleta" : "";
    if (result.outcome == Outcome::NotOpaque) {
        platform::print("%s: o pixel (%u, %u) n\xE3o \xE9 opaco (cor %s, alfa %u de %u%s); %s n\xE3o foi alterado.\n",
                        path, result.x, result.y, colour.c_str(),
                        result.sixteenBits ? result.colour.alpha : result.colour.alpha >> 8u,
                        result.sixteenBits ? 65535u : 255u, entry.c_str(), bin);
    } else {
        platform::print(
            "%s: o pixel (%u, %u) tem a cor %s%s, que n\xE3o \xE9 um dos %d cinzas de %d bpp; %s n\xE3o foi "
            "alterado.\n",
            path, result.x, result.y, colour.c_str(), entry.c_str(), 1 << bitsPerPixel, bitsPerPixel, bin);
    }
}

// One PNG back into the graphic file beside it, which must exist: it gives the length and the bytes after the
// last whole tile. The file is replaced whole, or not at all; false, after the message, when it was not.
bool toBin(const std::string& pngPath, int bitsPerPixel) {
    if (!hasExtension(pngPath, ".png")) {
        platform::print("%s n\xE3o termina em .png: nada foi convertido.\n", pngPath.c_str());
        return false;
    }
    const std::string binPath = withExtension(pngPath, ".bin");
    Bytes old;
    const platform::WholeRead reading = readWhole(binPath, old);
    if (reading.outcome == Read::Missing) {
        platform::print("Falta %s, que d\xE1 o tamanho do arquivo e os bytes depois do \xFAltimo tile: %s n\xE3o foi "
                        "convertido.\n",
                        binPath.c_str(), pngPath.c_str());
        return false;
    }
    if (reading.outcome != Read::Read) {
        printReadFailure(binPath, reading);
        return false;
    }
    Bytes file;
    if (!readFile(pngPath, file)) {
        return false;
    }
    const sheets::FromPng result = sheets::graphicOf(file, old, bitsPerPixel);
    if (result.outcome != sheets::FromPng::Outcome::Done) {
        printRefusal(result, pngPath, binPath, old.size(), bitsPerPixel);
        return false;
    }
    if (platform::replaceFile(binPath.c_str(), result.bytes) != platform::Replacement::Done) {
        platform::print("Erro de escrita de %s; o arquivo ficou como estava.\n", binPath.c_str());
        return false;
    }
    platform::print("%s gravado de %s (%s).\n", binPath.c_str(), pngPath.c_str(), byteCount(old.size()).c_str());
    if (result.paddingUsed) {
        platform::print("Aviso: %s tem pixels que n\xE3o s\xE3o pretos depois do \xFAltimo tile; foram "
                        "ignorados.\n",
                        pngPath.c_str());
    }
    return true;
}

// The files a form names, or those of the graphics folder that exist, with `extension` (".bin", ".png").
std::vector<std::string> filesToConvert(int argc, const char* const argv[], std::string_view extension) {
    std::vector<std::string> files(argv + 3, argv + argc);
    if (!files.empty()) {
        return files;
    }
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        // Every one that is there, also one that cannot be opened: the run names it.
        const std::string path = withExtension(workfolder::graphicPath(graphic), extension);
        if (platform::kindOf(path.c_str()) != platform::Kind::Missing) {
            files.push_back(path);
        }
    }
    return files;
}

int convertAll(int argc, const char* const argv[], bool toPngs, int bitsPerPixel) {
    const std::string_view extension = toPngs ? ".bin" : ".png";
    const std::vector<std::string> files = filesToConvert(argc, argv, extension);
    if (files.empty()) {
        workfolder::printNoGraphicFiles(extension);
        return 1;
    }
    int failed = 0;
    for (const std::string& file : files) {
        bool converted = false;
        try {
            converted = toPngs ? toPng(file, bitsPerPixel) : toBin(file, bitsPerPixel);
        } catch (const std::bad_alloc&) {
            // What the file took is given back as the exception leaves, so the message and the next file have room.
            platform::print("Mem\xF3ria insuficiente para converter %s; nada foi gravado.\n", file.c_str());
        }
        failed += converted ? 0 : 1;
    }
    const int count = static_cast<int>(files.size());
    if (failed > 0) {
        platform::print("%d de %d arquivos n\xE3o foram convertidos.\n", failed, count);
        return 1;
    }
    platform::print(count == 1 ? "%d arquivo convertido.\n" : "%d arquivos convertidos.\n", count);
    return 0;
}

// The preview page and its folder of pictures, put in the place of the old ones once all of it is written (see
// platform::replaceFolder). False, after the message, when something could not be done; the old page and folder
// are then as they were, or the message says where the old folder is.
bool writePage(const preview::Page& page) {
    std::vector<platform::FolderFile> files;
    files.reserve(page.pictures.size());
    for (const preview::Picture& picture : page.pictures) {
        files.push_back(
            {picture.name, picture.png ? std::optional<std::span<const std::uint8_t>>(*picture.png) : std::nullopt});
    }
    const platform::FolderResult result =
        platform::replaceFolder(preview::folderName, files, preview::pageName,
                                std::span(reinterpret_cast<const std::uint8_t*>(page.html.data()), page.html.size()));
    const char* const fresh = result.newFolder.c_str();
    switch (result.outcome) {
    case platform::FolderReplacement::Done:
        return true;
    case platform::FolderReplacement::NoNewFolder:
        platform::print("Erro de escrita da pasta %s; a p\xE1gina anterior ficou como estava.\n", fresh);
        return false;
    case platform::FolderReplacement::FileNotWritten:
        platform::print("Erro de escrita de %s; a p\xE1gina anterior ficou como estava.\n", result.file.c_str());
        return false;
    case platform::FolderReplacement::OldNotMovedAside:
    case platform::FolderReplacement::NewNotMoved:
        platform::print("Erro ao trocar a pasta %s pela nova; as imagens novas ficaram em %s.\n", preview::folderName,
                        fresh);
        return false;
    case platform::FolderReplacement::NewNotMovedOldAside:
        platform::print("Erro ao trocar a pasta %s pela nova; as imagens novas ficaram em %s, e a anterior em %s.\n",
                        preview::folderName, fresh, result.oldFolder.c_str());
        return false;
    case platform::FolderReplacement::CompanionNotWritten:
        platform::print("Erro de escrita de %s; a p\xE1gina anterior ficou como estava.\n", preview::pageName);
        return false;
    case platform::FolderReplacement::CompanionNotWrittenOldAside:
        platform::print("Erro de escrita de %s; a pasta anterior ficou em %s.\n", preview::pageName,
                        result.oldFolder.c_str());
        return false;
    }
    return false;
}

// Reads the graphic files that exist into `graphics`, by number, and counts them; false, after the message, when one
// that is there cannot be read.
bool readGraphics(std::vector<std::optional<Bytes>>& graphics, int& found) {
    Bytes bytes;
    return workfolder::readGraphicFiles(
        largestFile,
        [&bytes](int, std::uint64_t size) -> std::optional<std::span<std::uint8_t>> {
            bytes.clear();
            bytes.resize(static_cast<std::size_t>(size));
            return std::span(bytes);
        },
        [&](int graphic, const std::string& path, const platform::WholeRead& reading) {
            switch (reading.outcome) {
            case Read::Read:
                graphics[static_cast<std::size_t>(graphic)] = std::move(bytes);
                ++found;
                return true;
            case Read::Missing:
                return true;
            case Read::CannotOpen:
            case Read::NotRegular:
            case Read::TooLarge:
            case Read::Declined:
            case Read::Short:
                break;
            }
            printReadFailure(path, reading);
            return false;
        });
}

// conversor -previa: every graphic file that exists drawn at 2 and 4 bpp on one page, with log.txt's figures.
int writePreview() {
    preview::Page page;
    int found = 0;
    bool haveLog = false;
    // The graphic files are held only while the page is made: memory that runs out meanwhile is all given back.
    try {
        std::vector<std::optional<Bytes>> graphics(store::graphicCount);
        if (!readGraphics(graphics, found)) {
            return 1;
        }
        if (found == 0) {
            workfolder::printNoGraphicFiles(".bin");
            return 1;
        }
        Bytes log;
        haveLog = readWhole(workfolder::logName, log).outcome == Read::Read;
        page = preview::pageOf(graphics,
                               haveLog ? preview::blocksOf(std::string(log.begin(), log.end()), store::graphicCount)
                                       : std::vector<std::optional<preview::Block>>{});
    } catch (const std::bad_alloc&) {
        platform::printLine("Mem\xF3ria insuficiente para fazer a p\xE1gina; a p\xE1gina anterior ficou como estava.");
        return 1;
    }
    if (!writePage(page)) {
        return 1;
    }
    platform::print("P\xE1gina gravada: %s, com %d imagens em %s. Abra %s no navegador.\n", preview::pageName,
                    static_cast<int>(page.pictures.size()), preview::folderName, preview::pageName);
    if (found < store::graphicCount) {
        platform::print("Aviso: faltam %d dos %d arquivos de gr\xE1"
                        "ficos em %s; a p\xE1gina os mostra como ausentes.\n",
                        store::graphicCount - found, store::graphicCount, workfolder::graphicsFolder);
    }
    if (!haveLog) {
        platform::printLine("Aviso: sem log.txt, a p\xE1gina n\xE3o mostra os endere\xE7os nem os tamanhos "
                            "comprimidos.");
    }
    return 0;
}

// The number of bits a pixel that an argument names: 2, 4 or 8; 0 for any other.
int depthOf(const char* argument) {
    const int bits = argument[0] != '\0' && argument[1] == '\0' ? argument[0] - '0' : 0;
    return tiles::isDepth(bits) ? bits : 0;
}

} // namespace

int runConverter(int argc, const char* const argv[]) {
    platform::startProgram();
    platform::printLine("Conversor v" GFX_VERSION);
    const bool toPngs = argc >= 3 && std::strcmp(argv[1], "-png") == 0;
    const bool toBins = argc >= 3 && std::strcmp(argv[1], "-bin") == 0;
    const int bitsPerPixel = argc >= 3 ? depthOf(argv[2]) : 0;
    if ((toPngs || toBins) && bitsPerPixel != 0) {
        return convertAll(argc, argv, toPngs, bitsPerPixel);
    }
    if (argc == 2 && std::strcmp(argv[1], "-previa") == 0) {
        return writePreview();
    }
    printUsage();
    return 1;
}

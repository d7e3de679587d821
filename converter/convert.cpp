// conversor -png and -bin: graphic files to PNG sheets beside them, and PNG sheets back into the graphic files, with
// the messages of each file.
#include "converter/convert.h"

#include "converter/colours.h"
#include "converter/files.h"
#include "converter/refusal.h"
#include "converter/sheets.h"
#include "platform/platform.h"
#include "store/format.h"
#include "tiles/tiles.h"
#include "workfolder/workfolder.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

namespace {

using files::Bytes;
using Read = platform::WholeRead::Outcome;
using workfolder::byteCount;

// Whether the picture at `pngPath` holds pixels that the graphic file's `bytes` do not give (edits not yet taken back
// with -bin), or is a PNG that cannot be taken back to tell: it is read back as -bin would read it, by its record, or
// (without one) at the run's BPP, arrangement and colours, and compared with the file. What cannot be read at all,
// or is no PNG (no picture's signature: a link to the graphic file, say), holds no edits; its writing says the rest.
bool holdsEdits(const std::string& pngPath, const Bytes& bytes, const Setting& setting) {
    Bytes file;
    png::Picture picture;
    if (files::readWhole(pngPath, file, files::largestPicture).outcome != Read::Read) {
        return false;
    }
    const png::Status status = png::readChunks(file, picture);
    if (status != png::Status::Ok) {
        return status != png::Status::NoSignature;
    }
    const record::Recorded recorded = record::recordedIn(picture);
    if (recorded.state == record::Recorded::State::Map) {
        return false; // a map's picture is only to be seen
    }
    const int depth =
        recorded.state == record::Recorded::State::Read ? recorded.sheet.bitsPerPixel : setting.bitsPerPixel;
    const sheets::FromPng back = sheets::graphicOf(file, bytes, depth, {false, setting.arrangement, setting.colours});
    return back.outcome != sheets::FromPng::Outcome::Done || back.bytes != bytes;
}

// One graphic file to the PNG beside it; false, after the message, when it was not converted. A file without a
// whole tile has nothing to draw: it is named, and counts as done. With `keepEdits`, a picture there that holds edits
// (see holdsEdits) is not drawn over: it is named, and counts as not converted.
bool toPng(const std::string& binPath, const Setting& setting, bool keepEdits) {
    const int bitsPerPixel = setting.bitsPerPixel;
    if (!files::hasExtension(binPath, ".bin")) {
        platform::print("%s n\xE3o termina em .bin: nada foi convertido.\n", binPath.c_str());
        return false;
    }
    Bytes bytes;
    if (!files::readFile(binPath, bytes)) {
        return false;
    }
    const std::string pngPath = files::withExtension(binPath, ".png");
    const std::size_t tiles = tiles::wholeTiles(bytes.size(), bitsPerPixel);
    if (tiles == 0) {
        platform::print("%s tem %s, menos que um tile de %d bpp (%s): nenhum PNG foi gravado.\n", binPath.c_str(),
                        byteCount(bytes.size()).c_str(), bitsPerPixel,
                        byteCount(tiles::tileBytes(bitsPerPixel)).c_str());
        return true;
    }
    // With no files named, every picture is drawn again: one that holds edits not yet taken back stays.
    if (keepEdits && platform::kindOf(pngPath.c_str()) != platform::Kind::Missing &&
        holdsEdits(pngPath, bytes, setting)) {
        platform::print("%s tem pixels que %s n\xE3o d\xE1 (edi\xE7\xF5"
                        "es que ainda n\xE3o voltaram com -bin?): ficou como estava. Volte com conversor -bin "
                        "primeiro, ou apague %s para desenh\xE1-lo de novo.\n",
                        pngPath.c_str(), binPath.c_str(), pngPath.c_str());
        return false;
    }
    const std::optional<Bytes> png = sheets::pngOf(bytes, bitsPerPixel, setting.arrangement, setting.colours);
    // Never a picture that -bin would not take back (largestPicture leaves room for every one; this holds it so).
    if (png && png->size() > files::largestPicture) {
        platform::print("%s teria %llu bytes, mais que o limite de %llu MiB (%llu bytes) de um PNG que o conversor "
                        "l\xEA: nenhum PNG foi gravado.\n",
                        pngPath.c_str(), static_cast<unsigned long long>(png->size()),
                        static_cast<unsigned long long>(files::largestPicture >> 20),
                        static_cast<unsigned long long>(files::largestPicture));
        return false;
    }
    if (!png || !files::putFile(pngPath, *png)) {
        platform::print("Erro de escrita de %s\n", pngPath.c_str());
        return false;
    }
    const std::size_t rest = bytes.size() - tiles * tiles::tileBytes(bitsPerPixel);
    platform::print("%s gravado: %llu tiles de %d bpp, %ux%llu pixels.\n", pngPath.c_str(),
                    static_cast<unsigned long long>(tiles), bitsPerPixel, tiles::sheetWidthOf(setting.arrangement),
                    static_cast<unsigned long long>(tiles::sheetHeight(tiles, setting.arrangement)));
    if (!setting.colours.empty()) {
        platform::print("  Cores: %s.\n", setting.source.c_str());
    }
    if (rest > 0) {
        platform::print("  Os \xFAltimos %s de %s n\xE3o formam um tile inteiro: ficam fora do PNG, e -bin os "
                        "mant\xE9m como est\xE3o.\n",
                        byteCount(rest).c_str(), binPath.c_str());
    }
    return true;
}

// What the record of the PNG at `pngPath` says it is; Absent when it cannot be read.
record::Recorded::State recordedState(const std::string& pngPath) {
    Bytes file;
    png::Picture picture;
    return files::readWhole(pngPath, file, files::largestPicture).outcome == Read::Read &&
                   png::readChunks(file, picture) == png::Status::Ok
               ? record::recordedIn(picture).state
               : record::Recorded::State::Absent;
}

// One PNG back into the graphic file beside it, which must exist: it gives the length and the bytes after the
// last whole tile. The file is replaced whole, or not at all; false, after the message, when it was not.
bool toBin(const std::string& pngPath, const Setting& setting) {
    if (!files::hasExtension(pngPath, ".png")) {
        platform::print("%s n\xE3o termina em .png: nada foi convertido.\n", pngPath.c_str());
        return false;
    }
    const std::string binPath = files::withExtension(pngPath, ".bin");
    // The graphic file is replaced through links, as the user keeps it; but never over the picture it comes from.
    if (platform::sameFile(binPath.c_str(), pngPath.c_str())) {
        platform::print("%s e %s s\xE3o o mesmo arquivo (um link leva de um ao outro): %s n\xE3o foi alterado.\n",
                        binPath.c_str(), pngPath.c_str(), pngPath.c_str());
        return false;
    }
    Bytes old;
    const platform::WholeRead reading = files::readWhole(binPath, old);
    // A picture to look at has no graphic file beside it: it is named for what it is.
    const record::Recorded::State recorded =
        reading.outcome == Read::Missing ? recordedState(pngPath) : record::Recorded::State::Absent;
    if (recorded == record::Recorded::State::Map) {
        printMapRefusal(pngPath);
        return false;
    }
    if (recorded == record::Recorded::State::Layer) {
        printLayerRefusal(pngPath);
        return false;
    }
    if (reading.outcome == Read::Missing) {
        platform::print("Falta %s, que d\xE1 o tamanho do arquivo e os bytes depois do \xFAltimo tile: %s n\xE3o foi "
                        "convertido.\n",
                        binPath.c_str(), pngPath.c_str());
        return false;
    }
    if (reading.outcome != Read::Read) {
        files::printReadFailure(binPath, reading);
        return false;
    }
    Bytes file;
    if (!files::readFile(pngPath, file, files::largestPicture)) {
        return false;
    }
    const sheets::FromPng result = sheets::graphicOf(file, old, setting.bitsPerPixel,
                                                     {setting.arrangementGiven, setting.arrangement, setting.colours});
    if (result.outcome != sheets::FromPng::Outcome::Done) {
        printRefusal(result, pngPath, binPath, old.size(), setting);
        return false;
    }
    if (platform::replaceFile(binPath.c_str(), result.bytes) != platform::Replacement::Done) {
        platform::print("Erro de escrita de %s; o arquivo ficou como estava.\n", binPath.c_str());
        return false;
    }
    if (setting.bitsPerPixel != 0) {
        platform::print("%s gravado de %s (%s).\n", binPath.c_str(), pngPath.c_str(), byteCount(old.size()).c_str());
    } else { // the BPP that the picture said
        platform::print("%s gravado de %s (%s, %d bpp).\n", binPath.c_str(), pngPath.c_str(),
                        byteCount(old.size()).c_str(), result.bitsPerPixel);
    }
    // What the picture changed, so that a lossy save, a wrong BPP or a stray edit shows before compressor runs.
    const sheets::Changes changes = sheets::changesBetween(old, result.bytes, result.bitsPerPixel);
    if (changes.pixels == 0) {
        platform::print("  Nenhum pixel mudou.\n");
    } else {
        platform::print(changes.pixels == 1 ? "  %llu pixel mudou, em %llu %s.\n"
                                            : "  %llu pixels mudaram, em %llu %s.\n",
                        static_cast<unsigned long long>(changes.pixels), static_cast<unsigned long long>(changes.tiles),
                        changes.tiles == 1 ? "tile" : "tiles");
    }
    if (result.paddingUsed) {
        platform::print("Aviso: %s tem pixels que n\xE3o s\xE3o pretos depois do \xFAltimo tile; foram "
                        "ignorados.\n",
                        pngPath.c_str());
    }
    if (result.givenDiffer) {
        platform::print("Aviso: %s registra as cores com que foi feito, outras que as de -paleta; valeram as "
                        "registradas.\n",
                        pngPath.c_str());
    }
    return true;
}

// The files that the command names, or those of the graphics folder that exist, with `extension` (".bin", ".png").
std::vector<std::string> filesToConvert(const command::Command& command, std::string_view extension) {
    std::vector<std::string> found = command.files;
    if (!found.empty()) {
        return found;
    }
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        // Every one that is there, also one that cannot be opened: the run names it.
        const std::string path = files::withExtension(workfolder::graphicPath(graphic), extension);
        if (platform::kindOf(path.c_str()) != platform::Kind::Missing) {
            found.push_back(path);
        }
    }
    return found;
}

} // namespace

int convertAll(const command::Command& command) {
    const bool toPngs = command.mode == command::Mode::ToPng;
    Setting setting{command.bitsPerPixel, command.arrangementGiven, command.arrangement, {}, {}};
    if (!command.palette.file.empty()) {
        const std::optional<palette::Palette> colours = colours::load(command.palette);
        if (!colours) {
            return 1;
        }
        const std::optional<std::vector<palette::Rgb>> entries =
            colours::entriesOf(*colours, command.palette, command.bitsPerPixel, command.palette.row);
        if (!entries) {
            return 1;
        }
        setting.colours = *entries;
        setting.source = colours::sourceText(*colours, command.palette, command.bitsPerPixel, command.palette.row);
    }
    const std::string_view extension = toPngs ? ".bin" : ".png";
    const std::vector<std::string> files = filesToConvert(command, extension);
    if (files.empty()) {
        workfolder::printNoGraphicFiles(extension);
        return 1;
    }
    int failed = 0;
    for (const std::string& file : files) {
        bool converted = false;
        try {
            converted = toPngs ? toPng(file, setting, command.files.empty()) : toBin(file, setting);
        } catch (const std::bad_alloc&) {
            // What the file took is given back as the exception leaves, so the message and the next file have room.
            platform::print("Mem\xF3ria insuficiente para converter %s; nada foi gravado.\n", file.c_str());
        }
        failed += converted ? 0 : 1;
    }
    const int count = static_cast<int>(files.size());
    if (failed > 0) {
        // "1 de 5 arquivos não foi convertido.", "2 de 5 arquivos não foram convertidos.", "1 de 1 arquivo ...".
        platform::print(failed == 1 ? "%d de %d %s n\xE3o foi convertido.\n"
                                    : "%d de %d %s n\xE3o foram convertidos.\n",
                        failed, count, count == 1 ? "arquivo" : "arquivos");
        return 1;
    }
    platform::print(count == 1 ? "%d arquivo convertido.\n" : "%d arquivos convertidos.\n", count);
    return 0;
}

} // namespace convert

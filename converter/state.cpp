// conversor -estado: the graphics of the folder looked for in a save state's video memory, a line for each one
// found, and the state's layers written beside it, a line for each.
#include "converter/state.h"

#include "converter/files.h"
#include "converter/layers.h"
#include "platform/platform.h"
#include "store/format.h"
#include "tiles/tiles.h"
#include "workfolder/workfolder.h"

#include <algorithm>
#include <new>
#include <span>

namespace state {

namespace {

using files::Bytes;
using Read = platform::WholeRead::Outcome;

// An address in video memory as the programs write addresses: four lower-case hexadecimal digits.
std::string hex(std::uint32_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", address);
    return text;
}

// A graphic as the lines name it: its file's name without .bin ("grafico_012").
std::string graphicName(int graphic) {
    const std::string file = workfolder::graphicFileName(graphic);
    return file.substr(0, file.size() - 4);
}

std::string backgroundName(int background) {
    return "BG" + std::to_string(background + 1);
}

std::string sizeText(std::uint32_t across, std::uint32_t down) {
    return std::to_string(across) + "x" + std::to_string(down);
}

// The map's size in entries and its tiles' size in pixels: "64x32, tiles de 8x8".
std::string mapShape(const savestate::Video& video, int background) {
    const savestate::Background& registers = video.backgrounds[static_cast<std::size_t>(background)];
    return sizeText(registers.wideMap ? 2 * screen::screenSide : screen::screenSide,
                    registers.tallMap ? 2 * screen::screenSide : screen::screenSide) +
           ", tiles de " +
           sizeText(screen::tileWidth(video.mode, registers.bigTiles), screen::tileHeight(registers.bigTiles));
}

// Whether a found share comes before another: whole ones first, then the larger share of the graphic's tiles, then
// the lower number.
bool before(const OnScreen& a, const OnScreen& b) {
    if (a.found.share != b.found.share) {
        return a.found.share == screen::Share::Whole;
    }
    // tilesFound / tileCount compared without division.
    const std::size_t left = a.found.tilesFound * b.found.tileCount;
    const std::size_t right = b.found.tilesFound * a.found.tileCount;
    return left != right ? left > right : a.graphic < b.graphic;
}

// The graphic files of the folder, each one that is there read whole; false when one could not be (after its
// message).
bool readGraphics(std::vector<std::optional<Bytes>>& graphics) {
    bool allRead = true;
    workfolder::readGraphicFiles(
        files::largestFile,
        [&](int graphic, std::uint64_t size) -> std::optional<std::span<std::uint8_t>> {
            std::optional<Bytes>& bytes = graphics[static_cast<std::size_t>(graphic)];
            bytes.emplace(static_cast<std::size_t>(size));
            return std::span(*bytes);
        },
        [&](int graphic, const std::string& path, const platform::WholeRead& read) {
            if (read.outcome != Read::Read) {
                graphics[static_cast<std::size_t>(graphic)].reset();
            }
            if (read.outcome != Read::Read && read.outcome != Read::Missing) {
                files::printReadFailure(path, read);
                allRead = false;
            }
            return true;
        });
    return allRead;
}

// How the state was read: "estado do snes9x (vers\xE3o 11, comprimido), modo 1", "estado do ZSNES, modo 0".
std::string stateText(const savestate::Reading& reading) {
    std::string text = "estado do ZSNES";
    if (reading.emulator == savestate::Emulator::Snes9x) {
        text = "estado do snes9x (vers\xE3o " + std::to_string(reading.version) +
               (reading.compressed ? ", comprimido)" : ")");
    }
    return text + ", modo " + std::to_string(reading.video.mode);
}

// What the registers use a graphic's place for: "tiles do BG1 (4 bpp, tile 0)", "mapa do BG2 (32x32, tiles de
// 8x8)"; each use after the other.
std::string usesText(const OnScreen& entry, const savestate::Video& video) {
    if (entry.uses.empty()) {
        return "lugar que nenhum BG usa";
    }
    std::string text;
    for (const screen::Use& use : entry.uses) {
        text += text.empty() ? "" : " e ";
        const std::string name = backgroundName(use.background);
        if (use.map) {
            text += "mapa do " + name + " (" + mapShape(video, use.background) + ")";
            if (use.offset > 0) {
                text += " a partir do byte " + std::to_string(use.offset) + " do mapa";
            }
        } else if (use.tile >= 0) {
            text += "tiles do " + name + " (" + std::to_string(use.bitsPerPixel) + " bpp, tile " +
                    std::to_string(use.tile) + ")";
        } else {
            text += "tiles do " + name + " (" + std::to_string(use.bitsPerPixel) +
                    " bpp): o tile 0 do BG \xE9 o tile " +
                    std::to_string(entry.found.firstTile + static_cast<std::size_t>(-use.tile)) +
                    " do gr\xE1"
                    "fico";
        }
    }
    return text;
}

// The first map use of a graphic's place, when it has one.
const screen::Use* mapUse(const OnScreen& entry) {
    const auto use = std::find_if(entry.uses.begin(), entry.uses.end(), [](const screen::Use& u) { return u.map; });
    return use == entry.uses.end() ? nullptr : &*use;
}

// For a map of `background`: the command that draws it with the graphic found at that background's tiles (of those
// found there, one found at the background's depth before others, then the one covering the most bytes, then the
// first in the lines' order), whose tile 0 is the background's tile number K; or why there is none.
std::string drawingText(const Search& search, int graphic, const screen::Use& map) {
    const std::string name = backgroundName(map.background);
    const OnScreen* best = nullptr;
    std::int64_t first = 0;
    std::size_t bestRank = 0;
    for (const OnScreen& entry : search.found) {
        for (const screen::Use& use : entry.uses) {
            // Bytes covered, at most the whole video memory, with the depth's match above them.
            const std::size_t rank = entry.found.tilesFound * tiles::tileBytes(entry.found.bitsPerPixel) +
                                     (entry.found.bitsPerPixel == use.bitsPerPixel ? savestate::videoMemoryBytes : 0);
            if (!use.map && use.background == map.background && rank > bestRank) {
                best = &entry;
                bestRank = rank;
                first = std::int64_t{use.tile} - static_cast<std::int64_t>(entry.found.firstTile);
            }
        }
    }
    if (!best) {
        return "; nenhum gr\xE1"
               "fico foi encontrado nos tiles do " +
               name;
    }
    if (first < 0) {
        return "; o tile 0 do " + name + " \xE9 o tile " + std::to_string(-first) + " de " +
               graphicName(best->graphic) + ": -mapa n\xE3o tem -inicio negativo";
    }
    return "; para desenh\xE1-lo: conversor -mapa " + std::to_string(map.bitsPerPixel) + " -inicio " +
           std::to_string(first) + " " + workfolder::graphicPath(graphic) + " " +
           workfolder::graphicPath(best->graphic);
}

// The line of one graphic found.
void printFound(const Search& search, const OnScreen& entry) {
    const screen::Found& found = entry.found;
    const std::size_t tileBytes = tiles::tileBytes(found.bitsPerPixel);
    const screen::Use* map = mapUse(entry);
    std::string place;
    if (map && found.share == screen::Share::Whole) {
        place = "inteiro em " + hex(found.address) + " (" + workfolder::byteCount(found.tileCount * tileBytes) + ")";
    } else if (map) {
        place = std::to_string(found.tilesFound * tileBytes) + " de " +
                workfolder::byteCount(found.tileCount * tileBytes) + " em " + hex(found.address) +
                ", a partir do byte " + std::to_string(found.firstTile * tileBytes) +
                " do gr\xE1"
                "fico";
    } else {
        place = std::to_string(found.tilesFound) + " de " + std::to_string(found.tileCount) + " tiles (" +
                std::to_string(found.bitsPerPixel) + " bpp) em " + hex(found.address);
        if (found.firstTile > 0) {
            place += ", a partir do tile " + std::to_string(found.firstTile) +
                     " do gr\xE1"
                     "fico";
        }
    }
    const std::string line = graphicName(entry.graphic) + ": " + place + ", " + usesText(entry, search.video) +
                             (map ? drawingText(search, entry.graphic, *map) : "");
    platform::print("%s\n", line.c_str());
}

// The line of one layer written: "estado_bg1.png: BG1, 4 bpp, mapa de 64x32 em f800, tiles de 8x8 em 4000,
// deslocamento 12,34".
void printLayer(const std::string& path, const screen::Layer& layer, const savestate::Video& video) {
    const savestate::Background& registers = video.backgrounds[static_cast<std::size_t>(layer.background)];
    std::string text = path + ": " + backgroundName(layer.background);
    if (video.mode == screen::rotationMode) {
        text += " do modo 7, " + std::to_string(layer.bitsPerPixel) + " bpp, mapa de " +
                sizeText(screen::rotationMapSide, screen::rotationMapSide);
    } else {
        const std::string shape = mapShape(video, layer.background);
        const std::size_t comma = shape.find(',');
        text += ", " + std::to_string(layer.bitsPerPixel) + " bpp, mapa de " + shape.substr(0, comma) + " em " +
                hex(registers.mapAddress) + shape.substr(comma) + " em " + hex(registers.tileAddress);
    }
    text += ", deslocamento " + std::to_string(layer.scrollX) + "," + std::to_string(layer.scrollY);
    platform::print("%s\n", text.c_str());
}

} // namespace

std::optional<Search> search(const std::string& path) {
    Bytes file;
    if (!files::readFile(path, file)) {
        return std::nullopt;
    }
    savestate::Reading reading = savestate::read(file);
    if (reading.problem != savestate::Problem::Sound) {
        platform::print("%s: %s; nenhuma camada foi gravada.\n", path.c_str(), savestate::reasonText(reading.problem));
        return std::nullopt;
    }
    platform::print("%s: %s.\n", path.c_str(), stateText(reading).c_str());
    Search result;
    result.video = std::move(reading.video);
    const platform::Kind folder = platform::kindOf(workfolder::graphicsFolder);
    result.folder = folder == platform::Kind::Other || folder == platform::Kind::Unknown;
    if (!result.folder) {
        return result;
    }
    std::vector<std::optional<Bytes>> graphics(store::graphicCount);
    result.unreadable = !readGraphics(graphics);
    std::vector<std::span<const std::uint8_t>> looked;
    std::vector<int> numbers;
    for (std::size_t graphic = 0; graphic < graphics.size(); ++graphic) {
        if (graphics[graphic]) {
            looked.emplace_back(*graphics[graphic]);
            numbers.push_back(static_cast<int>(graphic));
        }
    }
    const std::vector<screen::Found> found = screen::findGraphics(result.video, looked);
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i].share == screen::Share::None) {
            continue;
        }
        const std::size_t length = found[i].tilesFound * tiles::tileBytes(found[i].bitsPerPixel);
        result.found.push_back({numbers[i], found[i], screen::usesOf(result.video, found[i].address, length)});
    }
    std::sort(result.found.begin(), result.found.end(), before);
    return result;
}

int describe(const std::string& path) {
    try {
        const std::optional<Search> found = search(path);
        if (!found) {
            return 1;
        }
        if (!found->folder) {
            platform::print("Sem a pasta %s: nenhum gr\xE1"
                            "fico p\xF4"
                            "de ser procurado.\n",
                            workfolder::graphicsFolder);
        } else if (found->found.empty()) {
            platform::printLine("Nenhum gr\xE1"
                                "fico encontrado na mem\xF3ria de v\xED"
                                "deo.");
        }
        for (const OnScreen& entry : found->found) {
            printFound(*found, entry);
        }
        bool written = true;
        for (const screen::Layer& layer : screen::layersOf(found->video)) {
            const std::string layerPath = layers::layerPath(path, layer.background);
            const std::optional<Bytes> png = layers::pngOf(layer, found->video);
            if (!png || !files::putFile(layerPath, *png)) {
                platform::print("Erro de escrita de %s\n", layerPath.c_str());
                written = false;
                continue;
            }
            printLayer(layerPath, layer, found->video);
        }
        return written && !found->unreadable ? 0 : 1;
    } catch (const std::bad_alloc&) {
        platform::print("Mem\xF3ria insuficiente para ler o estado %s.\n", path.c_str());
        return 1;
    }
}

} // namespace state

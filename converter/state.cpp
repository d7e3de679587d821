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
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <span>
#include <system_error>

namespace state {

namespace {

using files::Bytes;

// A state read, and the graphics found in it.
struct Search {
    savestate::Video video;
    std::vector<OnScreen> found;
};

// An address in video memory as the programs write addresses: four lower-case hexadecimal digits.
std::string hex(std::uint32_t address) {
    std::size_t digits = 4;
    while (digits < 8 && address >> (4 * digits) != 0) {
        ++digits;
    }
    std::string text(digits, '0');
    for (std::size_t at = digits; at-- > 0; address >>= 4) {
        text[at] = "0123456789abcdef"[address & 0xF];
    }
    return text;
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
               workfolder::graphicName(best->graphic) + ": -mapa n\xE3o tem -inicio negativo";
    }
    // -mapa draws an entry as one 8x8 tile; the layer shows the big tiles as the console does.
    const bool big = search.video.backgrounds[static_cast<std::size_t>(map.background)].bigTiles;
    return "; para desenh\xE1-lo: conversor -mapa " + std::to_string(map.bitsPerPixel) + " -inicio " +
           std::to_string(first) + " " + workfolder::graphicPath(graphic) + " " +
           workfolder::graphicPath(best->graphic) +
           (big ? " (com um tile de 8x8 por entrada; a camada mostra os de 16x16)" : "");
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
    const std::string line = workfolder::graphicName(entry.graphic) + ": " + place + ", " +
                             usesText(entry, search.video) + (map ? drawingText(search, entry.graphic, *map) : "");
    // Graphic files' names and paths are ASCII: the whole line is the message's text.
    platform::printLine(line.c_str());
}

// The line of one layer written: "estado_bg1.png: BG1, 4 bpp, mapa de 64x32 em f800, tiles de 8x8 em 4000,
// deslocamento 12,34".
void printLayer(const std::string& path, const screen::Layer& layer, const savestate::Video& video) {
    const savestate::Background& registers = video.backgrounds[static_cast<std::size_t>(layer.background)];
    std::string text = ": " + backgroundName(layer.background);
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
    // The layer's path, made from the state's, is an argument; the rest, with no '%', the format.
    platform::print(("%s" + text + "\n").c_str(), path.c_str());
}

} // namespace

std::optional<savestate::Video> readState(const std::string& path, const char* nothingWritten) {
    Bytes file;
    if (!files::readFile(path, file)) {
        return std::nullopt;
    }
    savestate::Reading reading = savestate::read(file);
    if (reading.problem != savestate::Problem::Sound) {
        // The texts are part of the format, so that they take the console's character set; the path, an argument,
        // stays as it was given. None holds a '%'.
        platform::print(
            (std::string("%s: ") + savestate::reasonText(reading.problem) + "; " + nothingWritten + ".\n").c_str(),
            path.c_str());
        return std::nullopt;
    }
    platform::print(("%s: " + stateText(reading) + ".\n").c_str(), path.c_str());
    return std::move(reading.video);
}

std::vector<OnScreen> findOnScreen(const savestate::Video& video,
                                   const std::vector<std::optional<std::vector<std::uint8_t>>>& graphics) {
    // On the processors that the process may run on, as compressor's encoding; a missing file is never given.
    screen::GraphicSearch search(video, graphics.size(), platform::usableProcessors());
    for (std::size_t graphic = 0; graphic < graphics.size(); ++graphic) {
        if (graphics[graphic]) {
            search.add(graphic, *graphics[graphic]);
        }
    }
    return onScreenOf(video, search.results());
}

std::vector<OnScreen> onScreenOf(const savestate::Video& video, const std::vector<screen::Found>& found) {
    std::vector<OnScreen> result;
    for (std::size_t graphic = 0; graphic < found.size(); ++graphic) {
        if (found[graphic].share == screen::Share::None) {
            continue;
        }
        const std::size_t length = found[graphic].tilesFound * tiles::tileBytes(found[graphic].bitsPerPixel);
        result.push_back(
            {static_cast<int>(graphic), found[graphic], screen::usesOf(video, found[graphic].address, length)});
    }
    std::sort(result.begin(), result.end(), before);
    return result;
}

std::vector<palette::Rgb> coloursOf(const savestate::Video& video, const OnScreen& entry) {
    const int depth = entry.found.bitsPerPixel;
    // The background that reads these tiles at their depth, else one that reads them, else the first.
    const auto reads = [&](bool atDepth) {
        return std::find_if(entry.uses.begin(), entry.uses.end(), [&](const screen::Use& use) {
            return !use.map && (!atDepth || use.bitsPerPixel == depth);
        });
    };
    auto use = reads(true);
    use = use != entry.uses.end() ? use : reads(false);
    const int background = use != entry.uses.end() ? use->background : 0;
    const std::size_t length = entry.found.tilesFound * tiles::tileBytes(depth);
    const int row = screen::mostUsedRow(video, background, entry.found.address, length).value_or(0);
    const std::uint32_t count = screen::rowColours(depth);
    const std::uint32_t first = screen::rowStart(video.mode, background, depth, static_cast<std::uint32_t>(row));
    std::vector<palette::Rgb> colours;
    for (std::uint32_t i = 0; i < count; ++i) {
        colours.push_back(palette::fromConsole(video.colours[(first + i) % savestate::colourCount]));
    }
    return palette::distinctEntries(colours, true);
}

// Layer `n` of a state drawn and written beside the state at `path`, with whether it was written. The layers are
// drawn at once on threads of their own; `writing` lets one write at a time, so that the one new file pending at an
// interruption (see platform/run.h) is always the one being written.
struct DrawnLayer {
    screen::Layer layer;
    bool written = false;
};
DrawnLayer drawLayer(const savestate::Video& video, const std::string& path, int n, std::mutex& writing) {
    screen::Layer layer = screen::layerOf(video, n);
    const std::optional<Bytes> png = layers::pngOf(layer, video);
    layer.indices = {}; // the picture is in its file; the line needs the layer's sizes alone
    bool written = false;
    if (png) {
        const std::lock_guard lock(writing);
        written = files::putFile(layers::layerPath(path, layer.background), *png);
    }
    return {std::move(layer), written};
}

int describe(const std::string& path) {
    try {
        std::optional<savestate::Video> video = readState(path);
        if (!video) {
            return 1;
        }
        Search search{std::move(*video), {}};
        // The layers are drawn, deflated and written, each on a thread of its own, while the graphics are read and
        // looked for; their lines are printed after the graphics' lines, as when drawn in turn. Those without a thread
        // to spare are drawn then.
        const int layerCount = screen::layerCount(search.video);
        std::mutex writing;
        std::vector<std::future<DrawnLayer>> drawing;
        drawing.reserve(static_cast<std::size_t>(layerCount));
        for (int n = 0; n < layerCount; ++n) {
            try {
                drawing.push_back(std::async(std::launch::async, drawLayer, std::cref(search.video), std::cref(path), n,
                                             std::ref(writing)));
            } catch (const std::system_error&) {
                break;
            }
        }
        bool unreadable = false;
        const platform::Kind folder = platform::kindOf(workfolder::graphicsFolder);
        if (folder != platform::Kind::Other && folder != platform::Kind::Unknown) {
            platform::print("Sem a pasta %s: nenhum gr\xE1"
                            "fico p\xF4"
                            "de ser procurado.\n",
                            workfolder::graphicsFolder);
        } else {
            // Each graphic is looked for as soon as it is read, on the processors that the process may run on (as
            // compressor's encoding), while the next is read. The files outlive the search.
            std::vector<std::optional<Bytes>> graphics(store::graphicCount);
            screen::GraphicSearch looking(search.video, graphics.size(), platform::usableProcessors());
            unreadable = !files::readGraphicFiles(graphics, false, [&looking](int graphic, const Bytes& bytes) {
                looking.add(static_cast<std::size_t>(graphic), bytes);
            });
            search.found = onScreenOf(search.video, looking.results());
            if (search.found.empty()) {
                platform::printLine("Nenhum gr\xE1"
                                    "fico encontrado na mem\xF3ria de v\xED"
                                    "deo.");
            }
        }
        for (const OnScreen& entry : search.found) {
            printFound(search, entry);
        }
        bool written = true;
        for (int n = 0; n < layerCount; ++n) {
            const DrawnLayer drawn = static_cast<std::size_t>(n) < drawing.size()
                                         ? drawing[static_cast<std::size_t>(n)].get()
                                         : drawLayer(search.video, path, n, writing);
            const std::string layerPath = layers::layerPath(path, drawn.layer.background);
            if (!drawn.written) {
                platform::print("Erro de escrita de %s\n", layerPath.c_str());
                written = false;
                continue;
            }
            printLayer(layerPath, drawn.layer, search.video);
        }
        return written && !unreadable ? 0 : 1;
    } catch (const std::bad_alloc&) {
        platform::print("Mem\xF3ria insuficiente para ler o estado %s.\n", path.c_str());
        return 1;
    }
}

} // namespace state

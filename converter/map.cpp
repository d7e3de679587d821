// conversor -mapa: a tilemap drawn with its tiles in greys or in a palette's rows, an indexed picture where its
// colours fit in one, RGB where they do not.
#include "converter/map.h"

#include "converter/colours.h"
#include "converter/files.h"
#include "converter/record.h"
#include "converter/sheets.h"
#include "platform/run.h"
#include "tiles/tiles.h"
#include "workfolder/workfolder.h"

#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace tilemap {

namespace {

using files::Bytes;

// The two shades of a cell without a tile: dark, and tinted blue so that no grey of a map in greys is one of them.
constexpr palette::Rgb markDarkColour{0x30, 0x30, 0x40};
constexpr palette::Rgb markLightColour{0x50, 0x50, 0x60};

// Rows of colours a map's entries name (3 bits), and the rows of colours that a palette has at most.
constexpr int entryRows = 8;

// The colours of a map's picture: for each palette row (0 to highest), the row's 2^B entries; index r * 2^B + v
// stands for value v in row r. The marks follow the last row.
struct MapColours {
    int bitsPerPixel = 0;
    bool greys = false; // one row, whatever row an entry names
    std::vector<palette::Rgb> entries;

    std::size_t indexOf(std::uint16_t pixel, int extraRows) const {
        if (tiles::isMark(pixel)) {
            return entries.size() - (pixel == tiles::markDark ? 2 : 1);
        }
        const int row = greys || bitsPerPixel == 8 ? 0 : tiles::paletteRowOf(pixel) + extraRows;
        return (static_cast<std::size_t>(row) << bitsPerPixel) + tiles::valueOf(pixel);
    }
};

// The colours for `picture`: greys (one row whatever the entries say), or the palette's rows that its cells name
// (their entry's row plus -linha; at 8 bpp row 0 only); nothing, after the message, for a row the palette lacks.
std::optional<MapColours> coloursOf(const tiles::Canvas& canvas, const command::Command& command,
                                    const std::optional<palette::Palette>& source) {
    const int bits = command.bitsPerPixel;
    MapColours colours{bits, !source, {}};
    if (!source) {
        colours.entries = sheets::greys(bits);
    } else {
        std::array<bool, entryRows> used{};
        for (const std::uint16_t pixel : canvas.pixels) {
            if (!tiles::isMark(pixel)) {
                used[bits == 8 ? 0 : tiles::paletteRowOf(pixel)] = true;
            }
        }
        int highest = 0;
        for (int r = 0; r < entryRows; ++r) {
            highest = used[static_cast<std::size_t>(r)] ? r : highest;
        }
        for (int r = 0; r <= highest + (bits == 8 ? 0 : command.palette.row); ++r) {
            const std::optional<std::vector<palette::Rgb>> row = colours::entriesOf(*source, command.palette, bits, r);
            if (!row) {
                return std::nullopt;
            }
            colours.entries.insert(colours.entries.end(), row->begin(), row->end());
        }
    }
    colours.entries.push_back(markDarkColour);
    colours.entries.push_back(markLightColour);
    return colours;
}

// The PNG of the picture: indexed at 8 bits where its colours are at most 256, else RGB.
std::optional<Bytes> pngOf(const tiles::Canvas& canvas, const MapColours& colours, int extraRows, int bitsPerPixel) {
    const std::vector<png::Text> texts = {{record::keyword, record::mapText(bitsPerPixel)}};
    const std::size_t pixels = canvas.pixels.size();
    if (colours.entries.size() <= png::maxPaletteEntries) {
        Bytes rows(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            rows[i] = static_cast<std::uint8_t>(colours.indexOf(canvas.pixels[i], extraRows));
        }
        // For looking only: deflated quickly, so that drawing a screen costs about what its sheet does.
        png::IndexedPicture picture{canvas.width, canvas.height, 8, {}, texts, rows, png::fastestLevel};
        for (const palette::Rgb& c : colours.entries) {
            picture.palette.push_back(sheets::pngColourOf(c));
        }
        return png::writeIndexed(picture);
    }
    Bytes rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const palette::Rgb& c = colours.entries[colours.indexOf(canvas.pixels[i], extraRows)];
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    return png::writeRgb({canvas.width, canvas.height, false, texts, rgb, png::fastestLevel});
}

} // namespace

std::optional<Bytes> greyPictureOf(std::span<const std::uint8_t> map, std::span<const std::uint8_t> tileFile,
                                   int bitsPerPixel, int entriesPerRow, std::uint32_t start) {
    command::Command command;
    command.bitsPerPixel = bitsPerPixel;
    command.entriesPerRow = entriesPerRow;
    command.start = start;
    const tiles::MapPicture picture = tiles::mapPictureOf(map, tileFile, bitsPerPixel, entriesPerRow, start);
    const std::optional<MapColours> colours = coloursOf(picture.canvas, command, std::nullopt);
    if (!colours || picture.canvas.pixels.empty()) {
        return std::nullopt;
    }
    return pngOf(picture.canvas, *colours, 0, bitsPerPixel);
}

namespace {

int drawMap(const command::Command& command) {
    const std::string& mapPath = command.files[0];
    const std::string& tilesPath = command.files[1];
    const int bits = command.bitsPerPixel;
    if (!files::hasExtension(mapPath, ".bin")) {
        platform::print("%s n\xE3o termina em .bin: nada foi gravado.\n", mapPath.c_str());
        return 1;
    }
    const std::string pngPath = mapPath.substr(0, mapPath.size() - 4) + "_mapa.png";
    std::optional<palette::Palette> source;
    if (!command.palette.file.empty()) {
        source = colours::load(command.palette);
        if (!source) {
            return 1;
        }
    }
    Bytes map;
    Bytes tileFile;
    if (!files::readFile(mapPath, map) || !files::readFile(tilesPath, tileFile)) {
        platform::printLine("Nada foi gravado.");
        return 1;
    }
    if (map.empty() || map.size() % 2 != 0) {
        platform::print("%s tem %s: um mapa tem entradas de 2 bytes, e ao menos uma; nada foi gravado.\n",
                        mapPath.c_str(), workfolder::byteCount(map.size()).c_str());
        return 1;
    }
    const tiles::MapPicture picture = tiles::mapPictureOf(map, tileFile, bits, command.entriesPerRow, command.start);
    const std::optional<MapColours> colours = coloursOf(picture.canvas, command, source);
    if (!colours) {
        return 1;
    }
    const std::optional<Bytes> png =
        picture.canvas.pixels.empty() ? std::nullopt : pngOf(picture.canvas, *colours, command.palette.row, bits);
    if (!png || !files::putFile(pngPath, *png)) {
        platform::print("Erro de escrita de %s\n", pngPath.c_str());
        return 1;
    }
    const std::size_t entries = map.size() / 2;
    platform::print("%s gravado: %llu entradas, %d por linha, %ux%u pixels, com os tiles de %s em %d bpp a partir do "
                    "tile %u.\n",
                    pngPath.c_str(), static_cast<unsigned long long>(entries), command.entriesPerRow,
                    picture.canvas.width, picture.canvas.height, tilesPath.c_str(), bits, command.start);
    if (source) {
        // At 8 bpp the one row is the whole palette: the entries' row bits do not count.
        platform::print(bits == 8 ? "  Cores: %s.\n" : "  Cores: %s, mais a linha de cada entrada.\n",
                        colours::sourceText(*source, command.palette, bits, command.palette.row).c_str());
    }
    if (picture.missing > 0) {
        platform::print("  %llu de %llu entradas n\xE3o t\xEAm tile (n\xFAmero abaixo de %u ou al\xE9m do \xFAltimo "
                        "tile de %s): aparecem como um xadrez escuro.\n",
                        static_cast<unsigned long long>(picture.missing), static_cast<unsigned long long>(entries),
                        command.start, tilesPath.c_str());
    }
    return 0;
}

} // namespace

int writeMap(const command::Command& command) {
    // The map, its tiles and its picture are held only while it is drawn: memory that runs out is all given back.
    try {
        return drawMap(command);
    } catch (const std::bad_alloc&) {
        platform::print("Mem\xF3ria insuficiente para desenhar o mapa %s; nada foi gravado.\n",
                        command.files[0].c_str());
        return 1;
    }
}

} // namespace tilemap

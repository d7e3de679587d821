// The preview page: plain HTML and PNG files that any browser opens from the disk, with no script.
#include "converter/preview.h"

#include "converter/sheets.h"
#include "platform/charset.h"
#include "platform/platform.h"
#include "tiles/tiles.h"
#include "workfolder/workfolder.h"

#include <cstdio>
#include <sstream>
#include <string_view>

namespace preview {

namespace {

// The pictures are shown at twice their size, pixels kept square and sharp.
constexpr int scale = 2;

// The page's fixed text, written (as every text of the programs) in Windows-1252.
constexpr const char* head =
    "<!DOCTYPE html>\n"
    "<html lang=\"pt-BR\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Pr\xE9via dos gr\xE1"
    "ficos</title>\n"
    "<style>\n"
    "body { font-family: sans-serif; margin: 1em 2em; background: #fafafa; color: #222; }\n"
    "table { border-collapse: collapse; }\n"
    "th, td { border-top: 1px solid #ccc; padding: 0.6em; text-align: left; vertical-align: top; }\n"
    "td.info { white-space: nowrap; font-size: 90%; }\n"
    "td.falta { color: #a00; }\n"
    "td.vazio { color: #777; }\n"
    ".tela { color: #060; }\n"
    "img { display: block; background: #000; image-rendering: crisp-edges; image-rendering: pixelated; }\n"
    "code { background: #eee; padding: 0 0.2em; }\n"
    "nav a { display: inline-block; margin: 0 0.4em 0.4em 0; font-size: 80%; text-decoration: none; }\n"
    "nav span.mini { display: block; width: 64px; height: 32px; background: #000 no-repeat top left / 64px auto; "
    "image-rendering: pixelated; }\n"
    "span.cor { display: inline-block; width: 1.2em; height: 1.2em; border: 1px solid #888; }\n"
    "span.folha { display: block; position: relative; }\n"
    "span.fora { position: absolute; box-sizing: border-box; border: 1px dashed #e55; "
    "background: repeating-linear-gradient(45deg, transparent 0 5px, rgba(238, 85, 85, 0.45) 5px 7px); }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>Pr\xE9via dos gr\xE1"
    "ficos de <code>arquivos</code></h1>\n"
    "<p>Cada gr\xE1"
    "fico aparece desenhado de duas formas, lado a lado, no dobro do tamanho: como tiles de 2 bpp (4 cinzas) e "
    "como tiles de 4 bpp (16 cinzas), 16 tiles por linha, nos cinzas de <code>conversor -png</code> (do preto ao "
    "branco).</p>\n"
    "<p>Como ler: a forma certa mostra desenhos limpos (letras, figuras, pe\xE7"
    "as de cen\xE1rio); a errada parece ru\xED"
    "do ou listras. Um tilemap (a lista de quais tiles v\xE3o onde) parece ru\xED"
    "do nas duas formas: edite-o num editor de tilemaps ou hexadecimal.</p>\n"
    "<p>Para editar um gr\xE1"
    "fico, fa\xE7"
    "a o PNG na forma certa, por exemplo <code>conversor -png 4 arquivos/grafico_012.bin</code> (ou "
    "<code>-png 2</code>), edite <code>arquivos/grafico_012.png</code> num editor de imagens e volte com "
    "<code>conversor -bin 4 arquivos/grafico_012.png</code>.</p>\n"
    "<p>Sprites de 16x16 guardados como quatro tiles seguidos aparecem inteiros com <code>-bloco 2x2</code>, letras "
    "de 8x16 com <code>-bloco 1x2</code>, e logotipos largos com <code>-largura N</code> (por exemplo "
    "<code>conversor -previa -bloco 2x2</code>). Um tilemap se v\xEA com seus tiles em <code>conversor -mapa 4 "
    "MAPA.bin TILES.bin</code>.</p>\n"
    "<p>As c\xE9lulas depois do \xFAltimo tile n\xE3o fazem parte do gr\xE1"
    "fico: aparecem riscadas de vermelho (no PNG s\xE3o da cor 0).</p>\n";

std::string pictureName(int graphic, int bits) {
    return workfolder::graphicName(graphic) + "_" + std::to_string(bits) + "bpp.png";
}

// A text for the page's HTML: its markup characters as entities.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    }
    return out;
}

// "10,2 %": a share in tenths of a percent, with the decimal comma.
std::string percent(std::uint64_t part, std::uint64_t whole) {
    const std::uint64_t tenths = (part * 1000 + whole / 2) / whole;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " %";
}

std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// The first cell of a graphic's row: its file's name and length, what log.txt says of its block, and where a save
// state holds it.
void putInfo(std::ostringstream& out, const std::string& name, std::size_t length, const std::optional<Block>& block,
             const std::optional<OnScreen>& onScreen) {
    out << "<td class=\"info\"><b>" << name << ".bin</b><br>" << workfolder::byteCount(length);
    if (block) {
        out << "<br>bloco em " << hex(block->address, 6) << "<br>comprimido: " << block->compressedLength << " bytes ("
            << hex(block->compressedLength, 4) << ")";
        if (length > 0) {
            out << ", " << percent(block->compressedLength, length);
        }
    }
    if (onScreen) {
        out << "<br><b class=\"tela\">na tela, em " << hex(onScreen->address, 4) << "</b>";
    }
    out << "</td>";
}

// The index: every graphic as a link to its row, with its length and its 4 bpp sheet made small.
void putIndex(std::ostringstream& out, const std::vector<std::optional<std::vector<std::uint8_t>>>& graphics) {
    out << "<nav>\n";
    for (std::size_t number = 0; number < graphics.size(); ++number) {
        const int graphic = static_cast<int>(number);
        const std::string name = workfolder::graphicName(graphic);
        out << "<a href=\"#" << name << "\">";
        if (graphics[number] && tiles::wholeTiles(graphics[number]->size(), 4) > 0) {
            // A background, not an image: the page's images are its sheets, each once.
            out << "<span class=\"mini\" style=\"background-image: url(" << folderName << "/" << pictureName(graphic, 4)
                << ")\"></span>";
        }
        out << name << (graphics[number] ? " (" + workfolder::byteCount(graphics[number]->size()) + ")" : " (falta)")
            << "</a>\n";
    }
    out << "</nav>\n";
}

// A rectangle of a sheet's cells, in cells from the sheet's top left.
struct Cells {
    std::uint64_t left, top, width, height;
};

// The cells of the sheet of `tiles` tiles that hold no tile: in the last row of blocks, the rest of the block that
// the last tile is in (the rest of its row of tiles, then its rows below) and the blocks after it. Up to three
// rectangles, none when the tiles fill the last row of blocks.
std::vector<Cells> cellsAfterTheLastTile(std::size_t tiles, const tiles::Arrangement& arrangement) {
    const auto across = static_cast<std::uint64_t>(arrangement.blockWidth);
    const auto down = static_cast<std::uint64_t>(arrangement.blockHeight);
    const auto row = static_cast<std::uint64_t>(arrangement.tilesPerRow);
    const std::uint64_t inLastBand = std::uint64_t{tiles} % (row * down);
    if (inLastBand == 0) {
        return {};
    }
    const std::uint64_t top = std::uint64_t{tiles} / (row * down) * down;
    std::uint64_t block = inLastBand / (across * down);
    const std::uint64_t inBlock = inLastBand % (across * down);
    std::vector<Cells> cells;
    if (inBlock > 0) {
        const std::uint64_t left = block * across;
        const std::uint64_t rowsFull = inBlock / across;
        const std::uint64_t inRow = inBlock % across;
        if (inRow > 0) {
            cells.push_back({left + inRow, top + rowsFull, across - inRow, 1});
        }
        const std::uint64_t below = rowsFull + (inRow > 0 ? 1 : 0);
        if (below < down) {
            cells.push_back({left, top + below, across, down - below});
        }
        ++block;
    }
    if (block * across < row) {
        cells.push_back({block * across, top, row - block * across, down});
    }
    return cells;
}

std::string colourHex(const palette::Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

} // namespace

Page pageOf(const std::vector<std::optional<std::vector<std::uint8_t>>>& graphics,
            const std::vector<std::optional<Block>>& blocks, const Drawing& drawing) {
    Page page;
    // The page is UTF-8: its own texts are Windows-1252 and converted, but the names it quotes (the palette's file,
    // the state's) are in the platform's form (UTF-8 on Windows, the bytes as given on Linux) and go in as they
    // are, escaped, after the text before them is converted.
    std::ostringstream out;
    std::string html;
    const auto putName = [&](std::string_view name) {
        html += platform::windows1252ToUtf8(out.str()) + escaped(name);
        out.str("");
    };
    int missing = 0;
    for (const auto& graphic : graphics) {
        missing += graphic ? 0 : 1;
    }
    out << head << "<p>" << graphics.size() << " gr\xE1"
        << "ficos";
    if (missing > 0) {
        out << ", dos quais " << missing << (missing == 1 ? " falta" : " faltam") << " em <code>arquivos</code>";
    }
    out << (blocks.empty() ? ". Sem <code>log.txt</code>: os endere\xE7os e os tamanhos comprimidos n\xE3o s\xE3o "
                             "mostrados."
                           : ". Endere\xE7os e tamanhos comprimidos de <code>log.txt</code>.")
        << "</p>\n";
    if (!drawing.source.empty()) {
        out << "<p>Cores: ";
        putName(drawing.source); // plain ASCII but for the file's name
        out << ".</p>\n";
        for (std::size_t form = 0; form < std::size(depths); ++form) {
            out << "<p>" << depths[form] << " bpp: ";
            for (const palette::Rgb& c : drawing.colours[form]) {
                out << "<span class=\"cor\" style=\"background: #" << colourHex(c) << "\" title=\"#" << colourHex(c)
                    << "\"></span>";
            }
            out << "</p>\n";
        }
    }
    if (!drawing.state.empty()) {
        std::size_t marked = 0;
        for (const auto& mark : drawing.onScreen) {
            marked += mark ? 1u : 0u;
        }
        out << "<p>Estado <code>";
        putName(drawing.state);
        out << "</code>: " << marked << " gr\xE1"
            << "ficos na mem\xF3ria de v\xED"
            << "deo, marcados <b class=\"tela\">na tela</b> e desenhados nas cores do estado, na linha de paleta que "
               "o mapa mais usa para eles.</p>\n";
    }
    putIndex(out, graphics);
    out << "<table>\n<tr><th>arquivo</th>";
    for (const int bits : depths) {
        out << "<th>" << bits << " bpp</th>";
    }
    out << "</tr>\n";

    for (std::size_t number = 0; number < graphics.size(); ++number) {
        const int graphic = static_cast<int>(number);
        const std::string name = workfolder::graphicName(graphic);
        out << "<tr id=\"" << name << "\">";
        if (!graphics[number]) {
            out << "<td class=\"info\"><b>" << name
                << ".bin</b></td><td class=\"falta\" colspan=\"2\">falta: o arquivo "
                << "n\xE3o foi encontrado em <code>arquivos</code></td></tr>\n";
            continue;
        }
        const std::vector<std::uint8_t>& bytes = *graphics[number];
        const std::optional<OnScreen> onScreen =
            number < drawing.onScreen.size() ? drawing.onScreen[number] : std::nullopt;
        putInfo(out, name, bytes.size(), number < blocks.size() ? blocks[number] : std::nullopt, onScreen);
        for (std::size_t form = 0; form < std::size(depths); ++form) {
            const int bits = depths[form];
            const std::size_t tiles = tiles::wholeTiles(bytes.size(), bits);
            if (tiles == 0) {
                out << "<td class=\"vazio\">nenhum tile inteiro de " << bits << " bpp</td>";
                continue;
            }
            const std::string picture = pictureName(graphic, bits);
            const bool inState = onScreen && onScreen->bitsPerPixel == bits;
            page.pictures.push_back({picture, sheets::pngOf(bytes, bits, drawing.arrangement,
                                                            inState ? onScreen->colours : drawing.colours[form])});
            const std::size_t rest = bytes.size() - tiles * tiles::tileBytes(bits);
            out << "<td><span class=\"folha\"><img src=\"" << folderName << "/" << picture << "\" width=\""
                << tiles::sheetWidthOf(drawing.arrangement) * scale << "\" height=\""
                << tiles::sheetHeight(tiles, drawing.arrangement) * scale << "\" alt=\"" << name << ".bin em " << bits
                << " bpp\" title=\"" << tiles << " tiles de " << bits << " bpp\">";
            // Drawn over the picture, which keeps colour 0 there: the round trip reads the PNG, not the page.
            constexpr auto cellPixels = static_cast<std::uint64_t>(tiles::tileSide * scale);
            for (const Cells& cells : cellsAfterTheLastTile(tiles, drawing.arrangement)) {
                out << "<span class=\"fora\" title=\"fora do gr\xE1"
                    << "fico\" style=\"left: " << cells.left * cellPixels << "px; top: " << cells.top * cellPixels
                    << "px; width: " << cells.width * cellPixels << "px; height: " << cells.height * cellPixels
                    << "px\"></span>";
            }
            out << "</span>" << tiles << " tiles inteiros; " << rest << " bytes depois do \xFAltimo tile n\xE3o "
                << "aparecem</td>";
        }
        out << "</tr>\n";
    }
    out << "</table>\n</body>\n</html>\n";
    page.html = html + platform::windows1252ToUtf8(out.str());
    return page;
}

} // namespace preview

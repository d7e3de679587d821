// conversor -bin's refusals: why a PNG did not go back into its graphic file, each as its message says it.
#include "converter/refusal.h"

#include "platform/platform.h"
#include "workfolder/workfolder.h"

#include <cstdio>
#include <string>

namespace convert {

namespace {

using workfolder::byteCount;

// Why a PNG cannot be read, as a message says it; no text holds a '%' but UnknownCritical's, which names the chunk.
const char* damageText(png::Status status) {
    switch (status) {
    case png::Status::Ok:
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
    case png::Status::UnknownCritical:
        return "tem um bloco cr\xEDtico que o conversor n\xE3o conhece (%s), sem o qual os pixels n\xE3o podem ser "
               "lidos";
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

// "da linha N ... de ARQUIVO": the colours' source (colours::sourceText, "a linha N ...") after "de", contracted.
std::string ofSource(const std::string& source) {
    return source.starts_with("a ") ? "d" + source : "de " + source;
}

} // namespace

void printMapRefusal(const std::string& pngPath) {
    platform::print("%s \xE9 a imagem de um mapa (feita por -mapa), que serve s\xF3 para ver: -bin n\xE3o a converte; "
                    "nada foi gravado.\n",
                    pngPath.c_str());
}

void printLayerRefusal(const std::string& pngPath) {
    platform::print("%s \xE9 a imagem de uma camada de um estado salvo (feita por -estado), que serve s\xF3 para ver: "
                    "-bin n\xE3o a converte; nada foi gravado.\n",
                    pngPath.c_str());
}

void printRefusal(const sheets::FromPng& result, const std::string& pngPath, const std::string& binPath,
                  std::size_t binLength, const Setting& setting) {
    // The BPP the pixels were read at: the one given, or (none given) the one the picture says.
    const int bitsPerPixel = result.bitsPerPixel != 0 ? result.bitsPerPixel : setting.bitsPerPixel;
    using Outcome = sheets::FromPng::Outcome;
    const char* path = pngPath.c_str();
    const char* bin = binPath.c_str();
    switch (result.outcome) {
    case Outcome::Done:
        return;
    case Outcome::Damaged:
        // The reason is part of the format: arguments are in the platform's form of names, the texts are not.
        if (result.damage == png::Status::UnknownCritical) {
            platform::print((std::string("%s ") + damageText(result.damage) + "; %s n\xE3o foi alterado.\n").c_str(),
                            path, result.unknownChunk.c_str(), bin);
        } else {
            platform::print((std::string("%s ") + damageText(result.damage) + "; %s n\xE3o foi alterado.\n").c_str(),
                            path, bin);
        }
        return;
    case Outcome::BadRecord:
        platform::print("%s tem o registro do conversor (o bloco tEXt \"%s\") danificado; %s n\xE3o foi alterado.\n",
                        path, record::keyword, bin);
        return;
    case Outcome::MapPicture:
        printMapRefusal(pngPath);
        return;
    case Outcome::LayerPicture:
        platform::print("%s \xE9 a imagem de uma camada de um estado salvo (feita por -estado), que serve s\xF3 para "
                        "ver: -bin n\xE3o a converte; %s n\xE3o foi alterado.\n",
                        path, bin);
        return;
    case Outcome::OtherArrangement: {
        const tiles::Arrangement& was = result.recorded.sheet.arrangement;
        platform::print("%s foi feito com -largura %d -bloco %dx%d, n\xE3o com -largura %d -bloco %dx%d: d\xEA as "
                        "mesmas op\xE7\xF5"
                        "es ou nenhuma; %s n\xE3o foi alterado.\n",
                        path, was.tilesPerRow, was.blockWidth, was.blockHeight, setting.arrangement.tilesPerRow,
                        setting.arrangement.blockWidth, setting.arrangement.blockHeight, bin);
        return;
    }
    case Outcome::NoTiles:
        platform::print("%s tem menos que um tile de %d bpp: n\xE3o h\xE1 pixels a converter; %s n\xE3o foi "
                        "alterado.\n",
                        bin, bitsPerPixel, bin);
        return;
    case Outcome::OtherDepth:
        if (result.shownByRecord) {
            platform::print("%s foi feito com -png %d, n\xE3o %d: use conversor -bin %d; %s n\xE3o foi alterado.\n",
                            path, result.shownDepth, setting.bitsPerPixel, result.shownDepth, bin);
        } else {
            platform::print("%s n\xE3o tem o registro do conversor, mas sua paleta de %d cores em %d bits diz que foi "
                            "feito com -png %d, n\xE3o %d: use conversor -bin %d; %s n\xE3o foi alterado.\n",
                            path, 1 << result.shownDepth, result.shownDepth, result.shownDepth, setting.bitsPerPixel,
                            result.shownDepth, bin);
        }
        return;
    case Outcome::NoDepth:
        platform::print("%s n\xE3o diz com que BPP foi feito (n\xE3o tem o registro do conversor, nem \xE9 indexado "
                        "em 2, 4 ou 8 bits com uma paleta de 4, 16 ou 256 cores distintas): d\xEA o BPP, como em "
                        "conversor -bin 4 %s; %s n\xE3o foi alterado.\n",
                        path, path, bin);
        return;
    case Outcome::OtherLength:
        platform::print("%s foi feito de um arquivo de %s, mas %s tem %s: n\xE3o \xE9 o PNG deste arquivo; %s n\xE3o "
                        "foi alterado.\n",
                        path, byteCount(result.recorded.sheet.length).c_str(), bin, byteCount(binLength).c_str(), bin);
        return;
    case Outcome::OtherSize: {
        // "(128x32 é o tamanho em 4 bpp)", "(… em 4 ou 8 bpp)": the BPP that the picture's size fits, if any.
        std::string fits;
        for (const int depth : result.sizeFits) {
            fits += (fits.empty() ? "" : " ou ") + std::to_string(depth);
        }
        if (!fits.empty()) {
            fits = " (" + std::to_string(result.width) + "x" + std::to_string(result.height) + " \xE9 o tamanho em " +
                   fits + " bpp)";
        } else if (result.widthFits != 0) {
            // "(256x16 é o tamanho com -largura 32)", "(… em 4 bpp com -largura 32)".
            fits = " (" + std::to_string(result.width) + "x" + std::to_string(result.height) + " \xE9 o tamanho" +
                   (result.widthFitsDepth != bitsPerPixel ? " em " + std::to_string(result.widthFitsDepth) + " bpp"
                                                          : std::string()) +
                   " com -largura " + std::to_string(result.widthFits) + ")";
        }
        platform::print(
            ("%s tem %ux%u pixels, mas %s em %d bpp precisa de %ux%llu" + fits + "; %s n\xE3o foi alterado.\n").c_str(),
            path, result.width, result.height, bin, bitsPerPixel, result.neededWidth,
            static_cast<unsigned long long>(result.neededHeight), bin);
        return;
    }
    case Outcome::NotInColours:
    case Outcome::NotOpaque:
        break;
    }
    const std::string colour = colourText(result.colour, result.sixteenBits);
    const std::string entry = result.indexed ? ", entrada " + std::to_string(result.index) + " da paleta" : "";
    if (result.outcome == Outcome::NotOpaque) {
        // Greys say nothing more, as before palettes; otherwise the colours the pixels were matched with.
        // The words stay in the format, which is converted as text; only the source, which names a file, is an
        // argument (the source's own words are plain ASCII).
        std::string against;
        const char* againstFormat = "%s";
        if (result.colours == sheets::Colours::Recorded) {
            against = std::to_string(1 << bitsPerPixel) + " registradas no PNG";
            againstFormat = " e as cores s\xE3o as %s";
        } else if (result.colours == sheets::Colours::Given) {
            against = ofSource(setting.source);
            againstFormat = " e as cores s\xE3o as %s";
        }
        platform::print((std::string("%s: o pixel (%u, %u) n\xE3o \xE9 opaco (cor %s, alfa %u de %u%s)") +
                         againstFormat + "; %s n\xE3o foi alterado.\n")
                            .c_str(),
                        path, result.x, result.y, colour.c_str(),
                        result.sixteenBits ? result.colour.alpha : result.colour.alpha >> 8u,
                        result.sixteenBits ? 65535u : 255u, entry.c_str(), against.c_str(), bin);
        return;
    }
    std::string which;
    switch (result.colours) {
    case sheets::Colours::Greys:
        which = "um dos " + std::to_string(1 << bitsPerPixel) + " cinzas de " + std::to_string(bitsPerPixel) + " bpp";
        if (result.recorded.state == record::Recorded::State::Absent) {
            which += " (um PNG feito com -paleta precisa da mesma -paleta para voltar)";
        }
        break;
    case sheets::Colours::Recorded:
        which = "nenhuma das " + std::to_string(1 << bitsPerPixel) + " cores registradas no PNG";
        break;
    case sheets::Colours::Given:
        which = "nenhuma das cores " + ofSource(setting.source);
        break;
    }
    platform::print("%s: o pixel (%u, %u) tem a cor %s%s, que n\xE3o \xE9 %s; %s n\xE3o foi alterado.\n", path,
                    result.x, result.y, colour.c_str(), entry.c_str(), which.c_str(), bin);
}

} // namespace convert

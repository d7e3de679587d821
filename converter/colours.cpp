// conversor's palettes read from their sources, and the messages of those that cannot be read.
#include "converter/colours.h"

#include "converter/files.h"
#include "platform/run.h"

namespace colours {

std::optional<palette::Palette> load(const command::PaletteChoice& choice) {
    files::Bytes bytes;
    if (!files::readFile(choice.file, bytes)) {
        platform::printLine("Nada foi gravado.");
        return std::nullopt;
    }
    const palette::Reading reading = palette::read(bytes, choice.address);
    if (reading.problem == palette::Problem::Sound) {
        return reading.palette;
    }
    std::string why = palette::reasonText(reading.problem);
    if (reading.line > 0) {
        why += " (linha " + std::to_string(reading.line) + ")";
    }
    if (reading.problem == palette::Problem::State) {
        why += std::string(": ") + savestate::reasonText(reading.state);
    }
    if (reading.problem == palette::Problem::AddressWithoutImage) {
        why += std::string(", e o arquivo \xE9 ") + palette::kindName(reading.kind);
    }
    // The reason is the library's text, no '%' in it; the name is in the platform's form.
    platform::print(("A paleta %s n\xE3o p\xF4"
                     "de ser lida: " +
                     why + ". Nada foi gravado.\n")
                        .c_str(),
                    choice.file.c_str());
    return std::nullopt;
}

std::optional<std::vector<palette::Rgb>> entriesOf(const palette::Palette& colours,
                                                   const command::PaletteChoice& choice, int bitsPerPixel, int row) {
    const std::optional<std::vector<palette::Rgb>> colourRow = palette::row(colours, bitsPerPixel, row);
    if (!colourRow) {
        platform::print("A paleta %s tem %d cores: n\xE3o tem a linha %d de %d cores (cores %d a %d). Nada foi "
                        "gravado.\n",
                        choice.file.c_str(), static_cast<int>(colours.colours.size()), row, 1 << bitsPerPixel,
                        row << bitsPerPixel, ((row + 1) << bitsPerPixel) - 1);
        return std::nullopt;
    }
    return palette::distinctEntries(*colourRow, colours.fromConsole);
}

std::string sourceText(const palette::Palette& colours, const command::PaletteChoice& choice, int bitsPerPixel,
                       int row) {
    std::string text = "a linha " + std::to_string(row) + " (de " + std::to_string(1 << bitsPerPixel) + " cores) de " +
                       choice.file + " (" + palette::kindName(colours.kind);
    if (choice.address) {
        char address[16];
        std::snprintf(address, sizeof address, " em %06x", *choice.address);
        text += address;
    }
    return text + ")";
}

} // namespace colours

// conversor's palettes: the source that -paleta names read once, before any picture is made, and its rows as a
// sheet's distinct entries, with the messages of a source or a row that cannot be had.
#pragma once

#include "converter/command.h"
#include "palette/palette.h"

#include <optional>
#include <string>
#include <vector>

namespace colours {

// Reads the source that `choice` names; nothing, after the message, when it cannot be read or is no palette.
std::optional<palette::Palette> load(const command::PaletteChoice& choice);

// The PNG entries of row `row` (2^bitsPerPixel colours) of the palette from `choice`'s file, repeated colours kept
// apart (palette::distinctEntries); nothing, after the message, when the palette does not hold the row.
std::optional<std::vector<palette::Rgb>> entriesOf(const palette::Palette& colours,
                                                   const command::PaletteChoice& choice, int bitsPerPixel, int row);

// "a linha N (de 2^B cores) de FILE (KIND)": where the colours came from, as the messages and the page name it.
std::string sourceText(const palette::Palette& colours, const command::PaletteChoice& choice, int bitsPerPixel,
                       int row);

} // namespace colours

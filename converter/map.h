// conversor -mapa: the picture of the screen that a tilemap describes, drawn with the tiles of a tile file.
#pragma once

#include "converter/command.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tilemap {

// Draws the map `command.files[0]` with the tiles of `command.files[1]` and writes MAPA_mapa.png beside the map;
// gives the exit code, 0 when the picture was written. Nothing is written when a file cannot be read, the map is
// empty or of odd length, or the palette lacks a row that the map names.
int writeMap(const command::Command& command);

// The picture that writeMap writes for `map` and `tileFile` in the greys of `bitsPerPixel`, as a PNG file; nothing
// when there is no entry or no PNG can hold it. Prints nothing.
std::optional<std::vector<std::uint8_t>> greyPictureOf(std::span<const std::uint8_t> map,
                                                       std::span<const std::uint8_t> tileFile, int bitsPerPixel,
                                                       int entriesPerRow, std::uint32_t start);

} // namespace tilemap

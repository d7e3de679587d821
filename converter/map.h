// conversor -mapa: the picture of the screen that a tilemap describes, drawn with the tiles of a tile file.
#pragma once

#include "converter/command.h"

namespace tilemap {

// Draws the map `command.files[0]` with the tiles of `command.files[1]` and writes MAPA_mapa.png beside the map;
// gives the exit code, 0 when the picture was written. Nothing is written when a file cannot be read, the map is
// empty or of odd length, or the palette lacks a row that the map names.
int writeMap(const command::Command& command);

} // namespace tilemap

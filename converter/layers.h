// A save state's layers as indexed PNGs in the state's colours: their names beside the state, their pictures and
// the record that says what they are. Computed here; written by the run.
#pragma once

#include "savestate/savestate.h"
#include "screen/screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace layers {

// The picture of background `background` (0 to 3) of the state at `statePath`: the state's name without its
// extension, then _bg1.png to _bg4.png, in the state's folder. The name ends in .png and the state's own name
// loses its extension before _bgN is added, so it is never the state's.
std::string layerPath(const std::string& statePath, int background);

// The layer as an indexed PNG of 8 bits: the state's 256 colours, those that `layer` marks transparent of alpha 0,
// and the record; nothing when no PNG can hold it.
std::optional<std::vector<std::uint8_t>> pngOf(const screen::Layer& layer, const savestate::Video& video);

} // namespace layers

// conversor -bin's refusals: why a PNG did not go back into its graphic file, as the messages say it.
#pragma once

#include "converter/sheets.h"
#include "palette/palette.h"
#include "tiles/tiles.h"

#include <cstddef>
#include <string>
#include <vector>

namespace convert {

// What every file of a run is converted with: the arrangement, and the colours of -paleta and where they came from.
struct Setting {
    int bitsPerPixel = 0;
    bool arrangementGiven = false;
    tiles::Arrangement arrangement;
    std::vector<palette::Rgb> colours; // empty: no -paleta
    std::string source;                // colours::sourceText of the colours
};

// Says that the picture at `pngPath` is a map's (made by -mapa) or a save state's layer (-estado): only for looking.
void printMapRefusal(const std::string& pngPath);
void printLayerRefusal(const std::string& pngPath);

// Says why a PNG was refused for the graphic file of `binLength` bytes at `binPath`.
void printRefusal(const sheets::FromPng& result, const std::string& pngPath, const std::string& binPath,
                  std::size_t binLength, const Setting& setting);

} // namespace convert

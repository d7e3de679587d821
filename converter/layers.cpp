// A save state's layers as indexed PNGs in the state's colours.
#include "converter/layers.h"

#include "converter/record.h"
#include "converter/sheets.h"
#include "palette/palette.h"
#include "png/png.h"

namespace layers {

std::string layerPath(const std::string& statePath, int background) {
    // The extension is what follows the last dot of the name itself, not of a folder on the way.
    const std::size_t slash = statePath.find_last_of("/\\");
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = statePath.rfind('.');
    // A name that starts with its only dot (".000") has no extension.
    const bool hasExtension = dot != std::string::npos && dot > name;
    return (hasExtension ? statePath.substr(0, dot) : statePath) + "_bg" + std::to_string(background + 1) + ".png";
}

std::optional<std::vector<std::uint8_t>> pngOf(const screen::Layer& layer, const savestate::Video& video) {
    png::IndexedPicture picture;
    picture.width = layer.width;
    picture.height = layer.height;
    picture.bitDepth = 8;
    for (std::size_t i = 0; i < savestate::colourCount; ++i) {
        const auto alpha = static_cast<std::uint16_t>(layer.transparent[i] ? 0 : 0xFFFF);
        picture.palette.push_back(sheets::pngColourOf(palette::fromConsole(video.colours[i]), alpha));
    }
    picture.texts.push_back({record::keyword, record::layerText(layer.background, video.mode, layer.bitsPerPixel)});
    // Indices of 8 bits are the rows as they are.
    picture.rows = layer.indices;
    // A layer is for looking at: written fast rather than small (at level 6 its deflate took most of the run).
    picture.level = png::fastestLevel;
    return png::writeIndexed(picture);
}

} // namespace layers

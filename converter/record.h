// The record that conversor's pictures carry in a tEXt chunk: what the trip back needs to lay the pixels back as
// they came (bits a pixel, the file's length, the arrangement, the colours), or that the picture is a map's or a save
// state's layer.
#pragma once

#include "palette/palette.h"
#include "png/png.h"
#include "tiles/tiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace record {

// The tEXt keyword of the chunk.
inline constexpr const char* keyword = "conversor";
// A sheet's record is also written as the picture's comment: GIMP drops every other text chunk on saving, but keeps
// its image comment, a tEXt "Comment".
inline constexpr const char* commentKeyword = "Comment";

// What a sheet's picture records: "bpp=B bytes=N", then " largura=N bloco=LxA" when the arrangement is not the
// default, then " cores=RRGGBB,..." (upper-case hex, the 2^B entries of the PNG palette) when the colours are a
// palette's. A picture of greys in the default arrangement says only the first two, as it always has.
struct Sheet {
    int bitsPerPixel = 0;
    std::uint64_t length = 0;
    tiles::Arrangement arrangement;
    std::vector<palette::Rgb> colours; // empty: the greys of the depth
};

std::string textOf(const Sheet& sheet);

// What a map's picture records: "mapa bpp=B". It is for looking at, not for taking back.
std::string mapText(int bitsPerPixel);

// What the picture of a save state's layer records: "camada=BG1 modo=1 bpp=4" (background 0 is BG1). It shows a
// screen, not a graphic file, so nothing goes back from it either.
std::string layerText(int background, int mode, int bitsPerPixel);

// What the chunks of our keyword say: nothing, when none is ours; a sheet's record; a map's picture; a layer's
// picture; or that ours is damaged, when any chunk of our keyword says anything else. With no chunk of our keyword, a
// comment that reads as a record stands for it (any other comment is the user's, and says nothing).
struct Recorded {
    enum class State { Absent, Read, Map, Layer, Damaged };
    State state = State::Absent;
    Sheet sheet; // Read
};
Recorded recordedIn(const png::Picture& picture);

} // namespace record

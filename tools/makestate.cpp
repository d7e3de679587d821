// makestate: writes an emulator save state of the sample's own, whose video memory holds some of the graphic files
// that descompressor wrote from makesample's image, as a game would have loaded them.
//
// Usage: makestate OUTPUT [--gzip | --zsnes]   (in the work folder, beside arquivos/)
//
// The state is snes9x's (version 11; --gzip compressed as the emulator compresses it) or, with --zsnes, ZSNES's,
// built from their public layouts by the tests' builder. Its picture is of BG mode 1:
//   BG1  4 bpp, 8x8 tiles   tiles at 2000: grafico_012 (a tile sheet)        map at 0000: grafico_014
//   BG2  4 bpp, 16x16 tiles tiles at 8000: the first half of grafico_015     map at 0800, 64x32: grafico_017
//   BG3  2 bpp, 8x8 tiles   tiles at c000: grafico_013 (a glyph set)         map at 1800: grafico_020
// Every other byte of video memory is zero; the colours are ramps of their own, a palette row each.
#include "platform/platform.h"
#include "states.h"
#include "workfolder/workfolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using testing_support::Bytes;

bool readGraphic(int graphic, Bytes& bytes) {
    const std::string path = workfolder::graphicPath(graphic);
    if (platform::readFileWhole(path.c_str(), "rb", 1 << 20, platform::storageIn(bytes)).outcome !=
        platform::WholeRead::Outcome::Read) {
        std::fprintf(stderr, "makestate: cannot read %s (run descompressor on makesample's image first)\n",
                     path.c_str());
        return false;
    }
    return true;
}

// Puts the first `length` bytes of graphic `graphic` at `address`; false when its file cannot be read.
bool place(savestate::Video& video, int graphic, std::uint32_t address, std::size_t length = SIZE_MAX) {
    Bytes bytes;
    if (!readGraphic(graphic, bytes)) {
        return false;
    }
    length = std::min({length, bytes.size(), video.memory.size() - address});
    std::copy_n(bytes.begin(), length, video.memory.begin() + address);
    return true;
}

int usage() {
    std::fputs("usage: makestate OUTPUT [--gzip | --zsnes]\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        return usage();
    }
    const bool gzip = argc == 3 && std::strcmp(argv[2], "--gzip") == 0;
    const bool zsnes = argc == 3 && std::strcmp(argv[2], "--zsnes") == 0;
    if (argc == 3 && !gzip && !zsnes) {
        return usage();
    }
    savestate::Video video;
    video.mode = 1;
    video.memory.assign(savestate::videoMemoryBytes, 0);
    // Row r, colour c: a ramp from dark to light, of a hue that moves with the row.
    for (std::size_t i = 0; i < savestate::colourCount; ++i) {
        const unsigned row = static_cast<unsigned>(i / 16), level = static_cast<unsigned>(i % 16) * 2;
        const unsigned red = level, green = (level * (row % 4 + 1)) / 4, blue = (level * (8 - row % 8)) / 8;
        video.colours[i] = static_cast<std::uint16_t>(red | green << 5 | blue << 10);
    }
    video.backgrounds[0] = {0x0000, 0x2000, false, false, false, 0, 0};
    video.backgrounds[1] = {0x0800, 0x8000, true, true, false, 16, 8};
    video.backgrounds[2] = {0x1800, 0xC000, false, false, false, 0, 0};
    Bytes half;
    if (!readGraphic(15, half) || !place(video, 12, 0x2000) || !place(video, 14, 0x0000) ||
        !place(video, 15, 0x8000, half.size() / 2) || !place(video, 17, 0x0800) || !place(video, 13, 0xC000) ||
        !place(video, 20, 0x1800)) {
        return 1;
    }
    const Bytes state = zsnes ? testing_support::zsnesState(video) : testing_support::snes9xState(video, {11, gzip});
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(state.data(), 1, state.size(), out) != state.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "makestate: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Fuzz target: arbitrary bytes read as an emulator save state, for the colours alone and for everything, as
// conversor reads a palette source and a screen's state. A state read whole holds what the console can hold, and
// its picture is then searched and drawn as -estado does, every read inside video memory.
#include "check.h"
#include "savestate/savestate.h"
#include "screen/screen.h"

#include <cstdint>
#include <span>
#include <vector>

namespace {

void checkVideo(const savestate::Video& video) {
    CHECK(video.mode >= 0 && video.mode <= 7);
    for (const std::uint16_t colour : video.colours) {
        CHECK(colour <= 0x7FFF);
    }
    for (const savestate::Background& bg : video.backgrounds) {
        CHECK(bg.mapAddress < savestate::videoMemoryBytes && bg.mapAddress % savestate::mapAlignment == 0);
        CHECK(bg.tileAddress < savestate::videoMemoryBytes && bg.tileAddress % savestate::tileAlignment == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> file(bytes, size);
    const savestate::Reading colours = savestate::read(file, savestate::Need::Colours);
    const savestate::Reading whole = savestate::read(file, savestate::Need::Everything);
    if (whole.problem == savestate::Problem::Sound) {
        CHECK(whole.video.memory.size() == savestate::videoMemoryBytes);
        checkVideo(whole.video);
        // What holds everything holds the colours, and the same ones.
        CHECK(colours.problem == savestate::Problem::Sound);
        CHECK(colours.video.colours == whole.video.colours);
        // Graphics to look for: pieces of the state's own video memory, so that some are found.
        const std::span<const std::uint8_t> memory(whole.video.memory);
        const std::vector<std::span<const std::uint8_t>> graphics = {memory.subspan(0x1000, 0x200),
                                                                     memory.subspan(0x8000, 0x40), file.first(0)};
        const std::vector<screen::Found> found = screen::findGraphics(whole.video, graphics);
        CHECK(found.size() == graphics.size());
        for (const screen::Found& one : found) {
            CHECK(one.share == screen::Share::None || one.address < savestate::videoMemoryBytes);
            for (int bg = 0; bg < 4; ++bg) {
                static_cast<void>(screen::mostUsedRow(whole.video, bg, one.address, 0x200));
            }
            static_cast<void>(screen::usesOf(whole.video, one.address, 0x200));
        }
        for (const screen::Layer& layer : screen::layersOf(whole.video)) {
            CHECK(layer.indices.size() == std::size_t{layer.width} * layer.height);
        }
    }
    if (colours.problem == savestate::Problem::Sound) {
        CHECK(colours.video.memory.empty());
        checkVideo(colours.video);
        CHECK(savestate::looksLikeState(file));
    }
    return 0;
}

// Fuzz target: arbitrary bytes read as an emulator save state, for the colours alone and for everything, as
// conversor reads a palette source and a screen's state. A state read whole holds what the console can hold.
#include "check.h"
#include "savestate/savestate.h"

#include <cstdint>

namespace {

void checkVideo(const savestate::Video& video) {
    CHECK(video.mode >= 0 && video.mode <= 7);
    for (const std::uint16_t colour : video.colours) {
        CHECK(colour <= 0x7FFF);
    }
    for (const savestate::Background& bg : video.backgrounds) {
        CHECK(bg.mapAddress < savestate::videoMemoryBytes);
        CHECK(bg.tileAddress < savestate::videoMemoryBytes);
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
    }
    if (colours.problem == savestate::Problem::Sound) {
        CHECK(colours.video.memory.empty());
        checkVideo(colours.video);
        CHECK(savestate::looksLikeState(file));
    }
    return 0;
}

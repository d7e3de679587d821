// conversor -estado: which graphics of the folder lie in a save state's video memory, what the state's registers
// use them for, and the state's layers drawn as pictures beside it.
#pragma once

#include "palette/palette.h"
#include "savestate/savestate.h"
#include "screen/screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace state {

// A graphic found in video memory, with what the registers use its place for.
struct OnScreen {
    int graphic = 0;
    screen::Found found;
    std::vector<screen::Use> uses;
};

// Reads the state at `path` and says what it is (the emulator, its version, the BG mode); nothing, after the
// message ending with `nothingWritten`, when it cannot be read.
std::optional<savestate::Video> readState(const std::string& path,
                                          const char* nothingWritten = "nenhuma camada foi gravada");

// The graphics (by number; none where the file is missing) that lie in the state's video memory, with what the
// registers use their places for: whole ones first, then the larger share of their tiles, then the lower number.
std::vector<OnScreen> findOnScreen(const savestate::Video& video,
                                   const std::vector<std::optional<std::vector<std::uint8_t>>>& graphics);
// The same of graphics looked for already: `found` by graphic number.
std::vector<OnScreen> onScreenOf(const savestate::Video& video, const std::vector<screen::Found>& found);

// The colours a graphic found is seen in: the palette row that the map entries using its tiles use most (of the
// background that reads them at their depth), as distinct entries (see palette::distinctEntries).
std::vector<palette::Rgb> coloursOf(const savestate::Video& video, const OnScreen& entry);

// Runs conversor -estado on the state at `path`: prints the graphics found and writes the layers; gives the exit
// code, 0 when the state was read, every graphic file there was read and every layer was written.
int describe(const std::string& path);

} // namespace state

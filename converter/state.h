// conversor -estado: which graphics of the folder lie in a save state's video memory, what the state's registers
// use them for, and the state's layers drawn as pictures beside it.
#pragma once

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

// A state read, and the graphic files looked for in it.
struct Search {
    savestate::Video video;
    bool folder = false;         // the graphics folder is there, so the graphics could be looked for
    bool unreadable = false;     // a graphic file is there but could not be read (each was named)
    std::vector<OnScreen> found; // whole ones first, then by the share found, then by number
};

// Reads the state at `path` and looks for every graphic file of the folder in it; nothing, after the message, when
// the state cannot be read.
std::optional<Search> search(const std::string& path);

// Runs conversor -estado on the state at `path`: prints the graphics found and writes the layers; gives the exit
// code, 0 when the state was read, every graphic file there was read and every layer was written.
int describe(const std::string& path);

} // namespace state

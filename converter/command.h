// conversor's command line: the mode, its bits per pixel, the options given after them and the files named.
#pragma once

#include "tiles/tiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace command {

enum class Mode {
    ToPng,   // -png BPP [options] [FILE.bin ...]
    ToBin,   // -bin [BPP] [options] [FILE.png ...]
    Preview, // -previa [options] [-estado ESTADO]
    Map,     // -mapa BPP [options] MAPA.bin TILES.bin
    State,   // -estado ESTADO
};

// The palette that -paleta, -linha and -endereco name.
struct PaletteChoice {
    std::string file;                     // empty: no -paleta, the greys
    int row = 0;                          // -linha: rows of 2^BPP colours counted from the first
    std::optional<std::uint32_t> address; // -endereco: where an image's colours start, a HiROM address
};

// What a command line asks for.
struct Command {
    Mode mode = Mode::ToPng;
    int bitsPerPixel = 0;           // -png, -bin and -mapa: 2, 4 or 8; -bin also 0, each picture's own
    std::vector<std::string> files; // the files named, in their order; none for every graphic file of the folder
    PaletteChoice palette;
    // -largura and -bloco of the sheets; `arrangementGiven` when either was given.
    tiles::Arrangement arrangement;
    bool arrangementGiven = false;
    // -mapa: entries a map row (-largura) and the number of the tile file's first tile (-inicio).
    int entriesPerRow = tiles::entriesPerScreenRow;
    std::uint32_t start = 0;
    // -estado, and -previa's -estado: the save state's file; empty otherwise.
    std::string state;
};

// The most entries a map row may have, and the highest first tile number: a map entry's tile number has 10 bits.
inline constexpr int maxEntriesPerRow = 256;
inline constexpr std::uint32_t maxStart = 0x3FF;

// What a command line gives: the command; or, for a line of the right form whose option values are wrong (out of
// range, malformed, given twice), the message that says so; or neither, for a line of no such form, which the
// usage answers.
struct Parsed {
    std::optional<Command> command;
    std::string refusal; // Windows-1252, ends in a line end
};

// The mode and its bits per pixel first; then, in any order, the files and the options that the mode takes (an
// argument is an option only when it is one of those, so that a file whose name begins with '-' stays a file).
Parsed parse(int argc, const char* const argv[]);

// Prints how conversor is used.
void printUsage();

} // namespace command

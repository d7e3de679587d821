// conversor's command line: the mode, its bits per pixel, the options given after them and the files named.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace command {

enum class Mode {
    ToPng,   // -png BPP [FILE.bin ...]
    ToBin,   // -bin BPP [FILE.png ...]
    Preview, // -previa [-estado ESTADO]
    State,   // -estado ESTADO
};

// What a command line asks for.
struct Command {
    Mode mode = Mode::ToPng;
    int bitsPerPixel = 0;           // -png and -bin: 2, 4 or 8
    std::vector<std::string> files; // the files named, in their order; none for every graphic file of the folder
    std::string state;              // -estado, and -previa with -estado: the save state's file; empty otherwise
};

// The command that a command line gives: the mode and its bits per pixel first; then, in any order, the files and
// the options that the mode takes (an argument is an option only when it is one of those, so that a file whose
// name begins with '-' stays a file). Nothing for a command line of no such form, which the usage answers.
std::optional<Command> parse(int argc, const char* const argv[]);

// Prints how conversor is used.
void printUsage();

} // namespace command

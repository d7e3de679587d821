// conversor's command line, parsed once: the mode, then its options and files in any order.
#include "converter/command.h"

#include "platform/run.h"
#include "tiles/tiles.h"

#include <array>
#include <cstring>
#include <span>
#include <string_view>

namespace command {

namespace {

// An option that a mode takes after its bits per pixel: its name, the arguments that follow it, and what it sets.
struct Option {
    std::string_view name;
    int arguments;
    // Sets what the option says in `command` from its arguments; false when they are not of its form.
    bool (*apply)(Command& command, std::span<const char* const> arguments);
};

// The options of -png and -bin. None yet: one more is a line here and a field of Command.
constexpr std::array<Option, 0> conversionOptions{};

// The number of bits a pixel that an argument names: 2, 4 or 8; 0 for any other.
int depthOf(const char* argument) {
    const int bits = argument[0] != '\0' && argument[1] == '\0' ? argument[0] - '0' : 0;
    return tiles::isDepth(bits) ? bits : 0;
}

// The option of `options` that `argument` names; nullptr for a file.
const Option* optionNamed(std::span<const Option> options, std::string_view argument) {
    for (const Option& option : options) {
        if (option.name == argument) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

std::optional<Command> parse(int argc, const char* const argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "-previa") == 0) {
        return Command{Mode::Preview, 0, {}, {}};
    }
    if (argc == 3 && std::strcmp(argv[1], "-estado") == 0) {
        return Command{Mode::State, 0, {}, argv[2]};
    }
    if (argc == 4 && std::strcmp(argv[1], "-previa") == 0 && std::strcmp(argv[2], "-estado") == 0) {
        return Command{Mode::Preview, 0, {}, argv[3]};
    }
    if (argc < 3) {
        return std::nullopt;
    }
    Command command;
    if (std::strcmp(argv[1], "-png") == 0) {
        command.mode = Mode::ToPng;
    } else if (std::strcmp(argv[1], "-bin") == 0) {
        command.mode = Mode::ToBin;
    } else {
        return std::nullopt;
    }
    command.bitsPerPixel = depthOf(argv[2]);
    if (command.bitsPerPixel == 0) {
        return std::nullopt;
    }
    for (int i = 3; i < argc; ++i) {
        const Option* option = optionNamed(conversionOptions, argv[i]);
        if (!option) {
            command.files.emplace_back(argv[i]);
            continue;
        }
        if (argc - i - 1 < option->arguments ||
            !option->apply(command, std::span(argv + i + 1, static_cast<std::size_t>(option->arguments)))) {
            return std::nullopt;
        }
        i += option->arguments;
    }
    return command;
}

void printUsage() {
    platform::printLine("Uso:\n"
                        "conversor.exe -png <2|4|8> [arquivo.bin ...]\n"
                        "conversor.exe -bin <2|4|8> [arquivo.png ...]\n"
                        "conversor.exe -previa [-estado ESTADO]\n"
                        "conversor.exe -estado ESTADO\n");
}

} // namespace command

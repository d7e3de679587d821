// conversor's command line, parsed once: the mode, then its options and files in any order, every value checked
// before any file is touched.
#include "converter/command.h"

#include "platform/run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

namespace command {

namespace {

// An option after the mode: its name, and what it sets in the command from its one argument; the refusal's text
// when the argument is not of its form.
struct Option {
    std::string_view name;
    std::string (*apply)(Command& command, std::string_view argument);
};

constexpr const char* nothingDone = " Nada foi lido nem gravado.\n";

std::string refusal(std::string_view option, std::string_view argument, const std::string& why) {
    return std::string(option) + " " + std::string(argument) + ": " + why + nothingDone;
}

// A decimal number without sign or leading zero, from `least` to `most`; nothing otherwise.
std::optional<long long> decimal(std::string_view text, long long least, long long most) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value >= least && value <= most ? std::optional(value) : std::nullopt;
}

// -paleta's rows are of 2^BPP colours: -bin without its BPP takes none.
std::string depthRefusal(const Command& command, std::string_view option) {
    if (command.mode == Mode::ToBin && command.bitsPerPixel == 0) {
        return std::string(option) +
               " l\xEA as cores de um BPP: d\xEA o BPP depois de -bin (conversor -bin <2|4|8> -paleta ARQUIVO ...)." +
               nothingDone;
    }
    return {};
}

std::string setPalette(Command& command, std::string_view argument) {
    if (std::string why = depthRefusal(command, "-paleta"); !why.empty()) {
        return why;
    }
    command.palette.file = argument;
    return {};
}

// The highest row that -linha may name: 256 colours a palette at most, 2^BPP a row; -previa draws both its forms
// in the row, so its 4 bpp rows bound it.
int lastRow(const Command& command) {
    const int bits = command.mode == Mode::Preview ? 4 : command.bitsPerPixel;
    return (1 << (8 - bits)) - 1;
}

std::string setRow(Command& command, std::string_view argument) {
    if (std::string why = depthRefusal(command, "-linha"); !why.empty()) {
        return why;
    }
    const int last = lastRow(command);
    const std::optional<long long> row = decimal(argument, 0, last);
    if (!row) {
        const int bits = command.mode == Mode::Preview ? 4 : command.bitsPerPixel;
        return refusal("-linha", argument,
                       "a linha da paleta deve ser um n\xFAmero de 0 a " + std::to_string(last) + " em " +
                           std::to_string(bits) + " bpp.");
    }
    command.palette.row = static_cast<int>(*row);
    return {};
}

std::string setAddress(Command& command, std::string_view argument) {
    if (std::string why = depthRefusal(command, "-endereco"); !why.empty()) {
        return why;
    }
    std::uint32_t address = 0;
    bool sound = !argument.empty() && argument.size() <= 6;
    for (const char c : argument) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        sound = sound && digit >= 0;
        address = address << 4 | static_cast<std::uint32_t>(digit & 0xF);
    }
    if (!sound) {
        return refusal("-endereco", argument,
                       "o endere\xE7o deve ser hexadecimal de 1 a 6 d\xEDgitos, como o log.txt os escreve (por exemplo "
                       "c10000).");
    }
    command.palette.address = address;
    return {};
}

std::string setWidth(Command& command, std::string_view argument) {
    if (command.mode == Mode::Map) {
        const std::optional<long long> entries = decimal(argument, 1, maxEntriesPerRow);
        if (!entries) {
            return refusal("-largura", argument,
                           "o n\xFAmero de entradas por linha do mapa deve ser de 1 a " +
                               std::to_string(maxEntriesPerRow) + ".");
        }
        command.entriesPerRow = static_cast<int>(*entries);
        return {};
    }
    if (tiles::readWidth(argument, command.arrangement) != tiles::ArrangementFault::None) {
        return refusal("-largura", argument,
                       "o n\xFAmero de tiles por linha deve ser de 1 a " + std::to_string(tiles::maxTilesPerRow) + ".");
    }
    command.arrangementGiven = true;
    return {};
}

std::string setBlock(Command& command, std::string_view argument) {
    if (tiles::readBlock(argument, command.arrangement) != tiles::ArrangementFault::None) {
        return refusal("-bloco", argument,
                       "o bloco deve ser LxA (por exemplo 2x2), L e A n\xFAmeros de 1 a " +
                           std::to_string(tiles::maxBlockSide) + ".");
    }
    command.arrangementGiven = true;
    return {};
}

std::string setState(Command& command, std::string_view argument) {
    command.state = argument;
    return {};
}

std::string setStart(Command& command, std::string_view argument) {
    const std::optional<long long> start = decimal(argument, 0, maxStart);
    if (!start) {
        return refusal("-inicio", argument,
                       "o n\xFAmero do primeiro tile do arquivo de tiles deve ser de 0 a " + std::to_string(maxStart) +
                           ".");
    }
    command.start = static_cast<std::uint32_t>(*start);
    return {};
}

constexpr Option paletteOption{"-paleta", setPalette};
constexpr Option rowOption{"-linha", setRow};
constexpr Option addressOption{"-endereco", setAddress};
constexpr Option widthOption{"-largura", setWidth};
constexpr Option blockOption{"-bloco", setBlock};
constexpr Option startOption{"-inicio", setStart};
constexpr Option stateOption{"-estado", setState};

// The options of -png and -bin, of -previa, of -mapa, and of -estado (none: its one argument is the state).
constexpr std::array sheetOptions{paletteOption, rowOption, addressOption, widthOption, blockOption};
constexpr std::array previewOptions{paletteOption, rowOption, addressOption, widthOption, blockOption, stateOption};
constexpr std::array mapOptions{paletteOption, rowOption, addressOption, widthOption, startOption};
constexpr std::array<Option, 0> stateOptions{};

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

// The checks that take more than one option: what goes with -paleta, the block in the row.
std::string wholeRefusal(const Command& command, const std::vector<std::string_view>& given) {
    const auto has = [&](std::string_view name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    for (const std::string_view name : {std::string_view("-linha"), std::string_view("-endereco")}) {
        if (has(name) && !has("-paleta")) {
            return std::string(name) + " diz onde ler as cores de -paleta, mas -paleta n\xE3o foi dada." + nothingDone;
        }
    }
    if (tiles::faultOf(command.arrangement) == tiles::ArrangementFault::NotAMultiple) {
        return "-bloco " + std::to_string(command.arrangement.blockWidth) + "x" +
               std::to_string(command.arrangement.blockHeight) + ": a largura de " +
               std::to_string(command.arrangement.tilesPerRow) + " tiles por linha deve ser m\xFAltipla de " +
               std::to_string(command.arrangement.blockWidth) + ", a largura do bloco." + nothingDone;
    }
    return {};
}

} // namespace

Parsed parse(int argc, const char* const argv[]) {
    if (argc < 2) {
        return {};
    }
    Command command;
    int first = 3; // the first argument after the mode and its bits per pixel
    if (std::strcmp(argv[1], "-previa") == 0) {
        command.mode = Mode::Preview;
        first = 2;
    } else if (std::strcmp(argv[1], "-png") == 0) {
        command.mode = Mode::ToPng;
    } else if (std::strcmp(argv[1], "-bin") == 0) {
        command.mode = Mode::ToBin;
    } else if (std::strcmp(argv[1], "-mapa") == 0) {
        command.mode = Mode::Map;
    } else if (std::strcmp(argv[1], "-estado") == 0) {
        command.mode = Mode::State;
        first = 2;
    } else {
        return {};
    }
    if (command.mode != Mode::Preview && command.mode != Mode::State) {
        command.bitsPerPixel = argc > 2 ? depthOf(argv[2]) : 0;
        // -bin may leave the BPP to each picture; an argument of one character, or of digits, is a BPP all the same
        // (a wrong one).
        const auto looksLikeDepth = [](const char* argument) {
            const std::string_view text(argument);
            return text.size() == 1 ||
                   std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (command.mode == Mode::ToBin && command.bitsPerPixel == 0 && (argc == 2 || !looksLikeDepth(argv[2]))) {
            first = 2;
        } else if (command.bitsPerPixel == 0) {
            return {};
        }
    }
    const std::span<const Option> options = command.mode == Mode::Map       ? std::span<const Option>(mapOptions)
                                            : command.mode == Mode::Preview ? std::span<const Option>(previewOptions)
                                            : command.mode == Mode::State   ? std::span<const Option>(stateOptions)
                                                                            : std::span<const Option>(sheetOptions);
    std::vector<std::string_view> given;
    for (int i = first; i < argc; ++i) {
        const Option* option = optionNamed(options, argv[i]);
        if (!option) {
            command.files.emplace_back(argv[i]);
            continue;
        }
        if (std::find(given.begin(), given.end(), option->name) != given.end()) {
            return {std::nullopt,
                    "A op\xE7\xE3o " + std::string(option->name) + " foi dada mais de uma vez." + nothingDone};
        }
        given.push_back(option->name);
        if (i + 1 >= argc) {
            return {std::nullopt,
                    "A op\xE7\xE3o " + std::string(option->name) + " precisa de um valor depois dela." + nothingDone};
        }
        std::string why = option->apply(command, argv[++i]);
        if (!why.empty()) {
            return {std::nullopt, why};
        }
    }
    if ((command.mode == Mode::Preview && !command.files.empty()) ||
        (command.mode == Mode::Map && command.files.size() != 2) ||
        (command.mode == Mode::State && command.files.size() != 1)) {
        return {};
    }
    if (command.mode == Mode::State) {
        command.state = command.files.front();
        command.files.clear();
    }
    std::string why = wholeRefusal(command, given);
    if (!why.empty()) {
        return {std::nullopt, why};
    }
    return {command, {}};
}

void printUsage() {
    platform::printLine(
        "Uso:\n"
        "conversor.exe -png <2|4|8> [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco "
        "LxA] [arquivo.bin ...]\n"
        "conversor.exe -bin [<2|4|8>] [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco "
        "LxA] [arquivo.png ...]\n"
        "conversor.exe -previa [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco LxA] "
        "[-estado ESTADO]\n"
        "conversor.exe -mapa <2|4|8> [-largura E] [-inicio K] [-paleta ARQUIVO [-linha N] [-endereco "
        "HEX]] MAPA.bin TILES.bin\n"
        "conversor.exe -estado ESTADO\n");
}

} // namespace command

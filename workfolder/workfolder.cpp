// The work folder's names and the messages about its files.
#include "workfolder/workfolder.h"

#include "platform/folders.h"
#include "platform/run.h"
#include "store/format.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace workfolder {

using store::graphicCount;

std::string graphicName(int graphic) {
    char name[32];
    std::snprintf(name, sizeof name, "grafico_%03d", graphic);
    return name;
}

std::string graphicFileName(int graphic) {
    return graphicName(graphic) + ".bin";
}

std::string graphicPath(int graphic) {
    return std::string(graphicsFolder) + platform::separator + graphicFileName(graphic);
}

void makeGraphicsFolder() {
    (void)platform::makeFolder(graphicsFolder);
}

std::string logLine(int graphic, const LoggedBlock& block) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %06x %04x\n", graphicFileName(graphic).c_str(), block.address,
                  block.compressedLength);
    return line;
}

namespace {

// How many characters of `text` from `at` on are decimal (or, `hex`, hexadecimal) digits, up to `most`.
std::size_t runOf(std::string_view text, std::size_t at, bool hex, std::size_t most) {
    std::size_t n = 0;
    const auto digit = [hex](char c) {
        const int u = static_cast<unsigned char>(c);
        return hex ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    };
    while (at + n < text.size() && n < most && digit(text[at + n])) {
        ++n;
    }
    return n;
}

} // namespace

std::optional<std::pair<int, LoggedBlock>> readLogLine(const std::string& line) {
    // The form logLine writes, read leniently only where people edit: hexadecimal digits in either case, and fewer
    // of them. A CR of a Windows line end may close it; nothing else may (no sign, prefix or other spacing).
    std::string_view text = line;
    if (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    constexpr std::string_view prefix = "grafico_";
    constexpr std::string_view suffix = ".bin ";
    std::size_t at = prefix.size();
    if (!text.starts_with(prefix) || runOf(text, at, false, 3) != 3 || text.substr(at + 3, suffix.size()) != suffix) {
        return std::nullopt;
    }
    at += 3 + suffix.size();
    const std::size_t addressDigits = runOf(text, at, true, 7);
    if (addressDigits == 0 || addressDigits > 6 || at + addressDigits >= text.size() ||
        text[at + addressDigits] != ' ') {
        return std::nullopt;
    }
    const std::size_t lengthAt = at + addressDigits + 1;
    const std::size_t lengthDigits = runOf(text, lengthAt, true, 9);
    if (lengthDigits == 0 || lengthDigits > 8 || lengthAt + lengthDigits != text.size()) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t from, std::size_t digits, int base) {
        return static_cast<unsigned>(std::stoul(std::string(text.substr(from, digits)), nullptr, base));
    };
    return std::pair{static_cast<int>(number(prefix.size(), 3, 10)),
                     LoggedBlock{number(at, addressDigits, 16), number(lengthAt, lengthDigits, 16)}};
}

std::vector<std::optional<LoggedBlock>> blocksOfLog(const std::string& log, int graphics) {
    std::vector<std::optional<LoggedBlock>> blocks(static_cast<std::size_t>(graphics));
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const auto read = readLogLine(line);
        if (read && read->first >= 0 && read->first < graphics) {
            blocks[static_cast<std::size_t>(read->first)] = read->second;
        }
    }
    return blocks;
}

bool readGraphicFiles(std::uint64_t limit, const GraphicStorage& storage, const GraphicVisit& visit) {
    for (int graphic = 0; graphic < graphicCount; ++graphic) {
        const std::string path = graphicPath(graphic);
        const platform::WholeRead read = platform::readFileWhole(
            path.c_str(), "rb", limit, [&](std::uint64_t size) { return storage(graphic, size); });
        if (!visit(graphic, path, read)) {
            return false;
        }
    }
    return true;
}

std::string byteCount(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

void printBadImageSize(const char* path, std::uint64_t size) {
    platform::print("A rom %s tem %llu bytes: n\xE3o \xE9 uma imagem de cartucho de tamanho v\xE1lido, que tem um "
                    "m\xFAltiplo de 32768 bytes, ou 512 a mais com header. Nada foi gravado.\n",
                    path, static_cast<unsigned long long>(size));
}

void printNoGraphicFiles(std::string_view extension) {
    platform::print("Nenhum arquivo de gr\xE1"
                    "fico (grafico_NNN%s) encontrado em %s.\n",
                    std::string(extension).c_str(), graphicsFolder);
}

void printMissing(const std::vector<bool>& missing) {
    constexpr int named = 10;
    std::string names;
    int count = 0;
    for (int graphic = 0; graphic < static_cast<int>(missing.size()); ++graphic) {
        if (missing[static_cast<std::size_t>(graphic)] && count++ < named) {
            names += (names.empty() ? "" : ", ") + graphicFileName(graphic);
        }
    }
    if (count > named) {
        names += " e mais " + std::to_string(count - named);
    }
    platform::print("Nada foi gravado na rom: faltam arquivos de gr\xE1"
                    "ficos: %s.\n",
                    names.c_str());
}

} // namespace workfolder

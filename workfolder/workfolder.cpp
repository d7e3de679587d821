// The work folder's names and the messages about its files.
#include "workfolder/workfolder.h"

#include "platform/folders.h"
#include "platform/run.h"
#include "store/format.h"

#include <cstdio>
#include <sstream>

namespace workfolder {

using store::graphicCount;

std::string graphicFileName(int graphic) {
    char name[32];
    std::snprintf(name, sizeof name, "grafico_%03d.bin", graphic);
    return name;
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

std::optional<std::pair<int, LoggedBlock>> readLogLine(const std::string& line) {
    int graphic = 0;
    unsigned address = 0;
    unsigned length = 0;
    char end = 0;
    // The whole line must be read, a CR of a Windows line end at most left.
    const int fields = std::sscanf(line.c_str(), "grafico_%3d.bin %6x %8x%c", &graphic, &address, &length, &end);
    if (fields == 3 || (fields == 4 && end == '\r')) {
        return std::pair{graphic, LoggedBlock{address, length}};
    }
    return std::nullopt;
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

// The work folder's names and the messages about its files.
#include "workfolder/workfolder.h"

#include "platform/folders.h"
#include "platform/run.h"

#include <cstdio>

namespace workfolder {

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

std::string byteCount(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

void printBadImageSize(const char* path, std::uint64_t size) {
    platform::print("A rom %s tem %llu bytes: n\xE3o \xE9 uma imagem de cartucho de tamanho v\xE1lido, que tem um "
                    "m\xFAltiplo de 32768 bytes, ou 512 a mais com header. Nada foi gravado.\n",
                    path, static_cast<unsigned long long>(size));
}

} // namespace workfolder

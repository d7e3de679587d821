// The folder and file names of the graphics, in each platform's own form.
#include "extractor/extractor.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

#ifdef _WIN32
void makeGraphicsFolder() {
    (void)CreateDirectoryA("arquivos", nullptr);
}

void graphicFileName(char* out, int graphic) {
    std::snprintf(out, graphicFileNameSize, "arquivos\\grafico_%03d.bin", graphic);
}
#else
void makeGraphicsFolder() {
    std::error_code ignored;
    std::filesystem::create_directory("arquivos", ignored);
}

void graphicFileName(char* out, int graphic) {
    std::snprintf(out, graphicFileNameSize, "arquivos/grafico_%03d.bin", graphic);
}
#endif

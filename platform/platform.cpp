// Files, folders and the command line, in each platform's own form.
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace platform {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

File openFile(const char* path, const char* mode) {
    return File(std::fopen(path, mode));
}

const char* optionValue(int argc, const char* const argv[], char letter) {
    const char* value = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == letter && i + 1 < argc) {
            value = argv[++i];
        }
    }
    return value;
}

std::string graphicFileName(int graphic) {
    char name[32];
    std::snprintf(name, sizeof name, "grafico_%03d.bin", graphic);
    return name;
}

std::string graphicPath(int graphic) {
    return std::string(graphicsFolder) + separator + graphicFileName(graphic);
}

void makeGraphicsFolder() {
#ifdef _WIN32
    (void)CreateDirectoryA(graphicsFolder, nullptr);
#else
    std::error_code ignored;
    std::filesystem::create_directory(graphicsFolder, ignored);
#endif
}

} // namespace platform

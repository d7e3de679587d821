// The command line: the options' values, the image argument and the folder to run in.
#include "platform/cmdline.h"

#include "platform/charset.h"

#include <filesystem>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

namespace platform {

std::optional<ImageArgument> imageArgument(int argc, const char* const argv[], char letter) {
    if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0') {
        // The folder and the name as the platform splits them: on Windows at either separator, after a drive.
#ifdef _WIN32
        const std::u8string given(reinterpret_cast<const char8_t*>(argv[1]));
        const std::filesystem::path file(given);
        const std::u8string folder = file.parent_path().u8string();
        const std::u8string name = file.filename().u8string();
        return ImageArgument{std::string(name.begin(), name.end()), std::string(folder.begin(), folder.end())};
#else
        const std::filesystem::path file(argv[1]);
        return ImageArgument{file.filename().string(), file.parent_path().string()};
#endif
    }
    const char* path = optionValue(argc, argv, letter);
    if (argc != 3 || !path) {
        return std::nullopt;
    }
    return ImageArgument{path, ""};
}

bool enterFolder(const std::string& folder) {
    if (folder.empty()) {
        return true;
    }
#ifdef _WIN32
    return _wchdir(wide(folder).c_str()) == 0;
#else
    return chdir(folder.c_str()) == 0;
#endif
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

} // namespace platform

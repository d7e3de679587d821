// A small program that replaces one file as the programs do, for the replacement's tests to run under the fault
// library (LD_PRELOAD, GFX_FAULT) and under faults of its own, in a process that the fault may end:
//   replace_probe [OPTION...] file|whole PATH SOURCE
// puts SOURCE's bytes at PATH with platform::replaceFile (file) or platform::writeFileWhole (whole). The exit code
// is the outcome: 10 Done, 11 NoNewFile, 12 Failed.
//   replace_probe [OPTION...] folder FOLDER SOURCES COMPANION COMPANION_SOURCE
// puts a folder of the files in the folder SOURCES (their names and bytes) in the place of FOLDER, and
// COMPANION_SOURCE's bytes at COMPANION, with platform::replaceFolder. The exit code is 20 and the outcome's place
// in FolderReplacement (20 Done, 21 NoNewFolder, ...).
// Exit code 2: a command line or a source it cannot take. The options are faults of the probe's own:
//   --file-size-limit BYTES  no file may grow past BYTES (RLIMIT_FSIZE, as `ulimit -f`): a write past it fails
//   --failing-close          closing a descriptor open for writing (through close) reports an I/O error (the
//                            descriptor is closed all the same, as Linux does), as a network file system may
//   --failing-mkdir          no folder can be made (mkdir), as in a folder without write permission
#include "platform/replace.h"
#include "platform/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool failingClose = false;
bool failingMkdir = false;

std::optional<std::vector<std::uint8_t>> bytesOf(const std::filesystem::path& file) {
    std::ifstream source(file, std::ios::binary);
    if (!source) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
}

int exitCodeOf(platform::Replacement replacement) {
    switch (replacement) {
    case platform::Replacement::Done:
        return 10;
    case platform::Replacement::NoNewFile:
        return 11;
    case platform::Replacement::Failed:
        return 12;
    }
    return 2;
}

} // namespace

// Defined in the program, so that the platform library's calls reach it before the system's.
extern "C" int close(int descriptor) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const int flags = failingClose ? fcntl(descriptor, F_GETFL) : -1;
    const int result = real(descriptor);
    if (result == 0 && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int mkdir(const char* path, mode_t mode) {
    static const auto real = reinterpret_cast<int (*)(const char*, mode_t)>(dlsym(RTLD_NEXT, "mkdir"));
    if (failingMkdir) {
        errno = EACCES;
        return -1;
    }
    return real(path, mode);
}

int main(int argc, char* argv[]) {
    platform::startProgram(); // among others, a write past the size limit fails instead of ending the process
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--failing-close") == 0) {
            failingClose = true;
        } else if (std::strcmp(argv[at], "--failing-mkdir") == 0) {
            failingMkdir = true;
        } else if (std::strcmp(argv[at], "--file-size-limit") == 0 && at + 1 < argc) {
            const rlimit limit = {std::strtoul(argv[at + 1], nullptr, 10), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 2;
            }
            ++at;
        } else {
            return 2;
        }
    }
    const std::string mode = at < argc ? argv[at] : "";
    if (mode == "folder" && argc - at == 5) {
        // The sources are read before the folder's files are named: each name and its bytes, in name order.
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sources;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[at + 2], error)) {
            auto bytes = bytesOf(entry.path());
            if (!bytes) {
                return 2;
            }
            sources.emplace_back(entry.path().filename().string(), std::move(*bytes));
        }
        const auto companion = bytesOf(argv[at + 4]);
        if (error || !companion) {
            return 2;
        }
        std::sort(sources.begin(), sources.end());
        std::vector<platform::FolderFile> files;
        for (const auto& [name, bytes] : sources) {
            files.push_back({name, std::span<const std::uint8_t>(bytes)});
        }
        const platform::FolderResult result = platform::replaceFolder(argv[at + 1], files, argv[at + 3], *companion);
        return 20 + static_cast<int>(result.outcome);
    }
    if (argc - at != 3) {
        return 2;
    }
    const auto bytes = bytesOf(argv[at + 2]);
    if (!bytes) {
        return 2;
    }
    if (mode == "file") {
        return exitCodeOf(platform::replaceFile(argv[at + 1], *bytes));
    }
    if (mode == "whole") {
        return exitCodeOf(platform::writeFileWhole(argv[at + 1], *bytes));
    }
    return 2;
}

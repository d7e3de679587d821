// A small program that replaces one file as the programs do, for the replacement's tests to run under the fault
// library (LD_PRELOAD, GFX_FAULT) and under faults of its own, in a process that the fault may end:
//   replace_probe [--file-size-limit BYTES] [--failing-close] file|whole PATH SOURCE
// puts SOURCE's bytes at PATH with platform::replaceFile (file) or platform::writeFileWhole (whole). The exit code
// is the outcome: 10 Done, 11 NoNewFile, 12 Failed; 2 for a command line or a SOURCE it cannot take.
//   --file-size-limit BYTES  no file may grow past BYTES (RLIMIT_FSIZE, as `ulimit -f`): a write past it fails
//   --failing-close          closing a descriptor open for writing reports an I/O error (the descriptor is closed
//                            all the same, as Linux does), as a network file system that writes out on close may
#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

bool failingClose = false;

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

int main(int argc, char* argv[]) {
    platform::startProgram(); // among others, a write past the size limit fails instead of ending the process
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--failing-close") == 0) {
            failingClose = true;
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
    if (argc - at != 3) {
        return 2;
    }
    const std::string mode = argv[at];
    std::ifstream source(argv[at + 2], std::ios::binary);
    if (!source) {
        return 2;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    if (mode == "file") {
        return exitCodeOf(platform::replaceFile(argv[at + 1], bytes));
    }
    if (mode == "whole") {
        return exitCodeOf(platform::writeFileWhole(argv[at + 1], bytes));
    }
    return 2;
}

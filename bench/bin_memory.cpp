// bin_memory: the peak memory of `conversor -bin 2` taking back the picture of the largest file it reads (16 MiB) in
// each form that editors save, against the file's size. Linux: the run's peak resident set, from wait4.
//
//   bin_memory CONVERSOR
#include "png_files.h"
#include "support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t fileSize = std::size_t{16} << 20;
constexpr std::uint32_t width = 128, height = 524288; // 2 bpp: 16 tiles a row, 65536 rows of tiles

// The peak resident set of one run of `argv` in `dir`, in KiB; -1 when it does not end with exit code 0.
long peakOf(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    std::fflush(stdout); // or the child's standard output would write what is buffered once more
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) {
            _exit(127);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bin_memory CONVERSOR\n");
        return 2;
    }
    const std::string conversor = std::filesystem::absolute(argv[1]).string();
    testing_support::TempDir dir;
    // One tile of all four greys over and over: the pictures deflate small, as an editor's of a real graphic do.
    const Bytes tile = {0x55, 0x33, 0xAA, 0x33, 0x0F, 0xF0, 0xF0, 0x0F, 0x00, 0xFF, 0xFF, 0x00, 0x81, 0x42, 0x24, 0x18};
    Bytes graphic;
    while (graphic.size() < fileSize) {
        graphic.insert(graphic.end(), tile.begin(), tile.end());
    }
    testing_support::writeFile(dir / "g.bin", graphic);
    const auto greyAt = [&tile](std::uint32_t x, std::uint32_t y) {
        const unsigned bit = 7 - x % 8;
        const std::size_t row = 2 * (y % 8);
        return static_cast<std::uint8_t>(85 * ((tile[row] >> bit & 1) | (tile[row + 1] >> bit & 1) << 1));
    };
    struct Form {
        const char* what;
        std::uint8_t colourType;
        std::uint8_t depth;
        bool interlaced;
    };
    const Form forms[] = {
        {"indexed, 2 bits (as -png 2 writes it)", 3, 2, false},
        {"grey, 8 bits", 0, 8, false},
        {"grey, 16 bits", 0, 16, false},
        {"grey and alpha, 8 bits", 4, 8, false},
        {"grey and alpha, 16 bits", 4, 16, false},
        {"RGB, 8 bits", 2, 8, false},
        {"RGB, 16 bits", 2, 16, false},
        {"RGBA, 8 bits", 6, 8, false},
        {"RGBA, 16 bits", 6, 16, false},
        {"grey, 8 bits, Adam7", 0, 8, true},
        {"RGBA, 16 bits, Adam7", 6, 16, true},
    };
    std::printf("conversor -bin 2 of a %zu-byte file (a %ux%u picture), peak resident memory:\n\n", fileSize, width,
                height);
    std::printf("| form | PNG bytes | peak KiB | peak / file |\n|---|---|---|---|\n");
    for (const Form& form : forms) {
        if (form.colourType == 3) {
            if (peakOf({conversor, "-png", "2", "g.bin"}, dir.path()) < 0) {
                std::fprintf(stderr, "conversor -png 2 failed\n");
                return 1;
            }
        } else {
            testing_support::writeFile(dir / "g.png", png_files::greyPicture(width, height, form.colourType, form.depth,
                                                                             form.interlaced, greyAt));
        }
        const auto pngBytes = std::filesystem::file_size(dir / "g.png");
        const long peak = peakOf({conversor, "-bin", "2", "g.png"}, dir.path());
        if (peak < 0) {
            std::fprintf(stderr, "conversor -bin 2 failed on %s\n", form.what);
            return 1;
        }
        std::printf("| %s | %ju | %ld | %.2fx |\n", form.what, static_cast<std::uintmax_t>(pngBytes), peak,
                    static_cast<double>(peak) * 1024 / static_cast<double>(fileSize));
    }
    return 0;
}

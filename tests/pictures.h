// Independent checks of PNG files for the tests: Debian's Python with Pillow and pypng (tests/pictures.py), and
// pngcheck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Runs tests/pictures.py with `arguments` (already quoted for the shell); true when it succeeded. Debian's own
// interpreter, which has python3-pil and python3-png, whatever python3 is first on the PATH.
inline bool pictures(const std::string& arguments) {
    return std::system(("/usr/bin/python3 " PICTURES_SCRIPT " " + arguments).c_str()) == 0;
}

// Whether pngcheck finds the file a sound PNG; it names the fault otherwise.
inline bool pngcheckPasses(const std::filesystem::path& file) {
    return std::system(("pngcheck -q '" + file.string() + "'").c_str()) == 0;
}

// The line that conversor -bin prints after a picture that turned graphic file `before` into `after` at `bits` bits a
// pixel: each pixel's index read bit by bit from the planes (plane p of row y in byte 16 * (p / 2) + 2 * y + p % 2 of
// its tile, pixel x in bit 7 - x), counted where the two files differ.
inline std::string changedLine(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                               int bits) {
    const std::size_t tileBytes = 8 * static_cast<std::size_t>(bits);
    std::size_t pixels = 0, tiles = 0;
    for (std::size_t tile = 0; (tile + 1) * tileBytes <= before.size(); ++tile) {
        std::size_t here = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                int was = 0, is = 0;
                for (int p = 0; p < bits; ++p) {
                    const std::size_t at = tile * tileBytes + static_cast<std::size_t>(16 * (p / 2) + 2 * y + p % 2);
                    was |= (before[at] >> (7 - x) & 1) << p;
                    is |= (after[at] >> (7 - x) & 1) << p;
                }
                here += was != is ? 1 : 0;
            }
        }
        pixels += here;
        tiles += here > 0 ? 1 : 0;
    }
    if (pixels == 0) {
        return "  Nenhum pixel mudou.\n";
    }
    return "  " + std::to_string(pixels) + (pixels == 1 ? " pixel mudou, em " : " pixels mudaram, em ") +
           std::to_string(tiles) + (tiles == 1 ? " tile.\n" : " tiles.\n");
}

} // namespace testing_support

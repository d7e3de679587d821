// Independent checks of PNG files for the tests: Debian's Python with Pillow and pypng (tests/pictures.py), and
// pngcheck.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace testing_support

// What both programs ask of the system alike: owning file handles, the command line, the graphics folder.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open file, closed when the handle goes. A close whose result matters (after writing) is made by hand
// through closeFile, so that a failure to flush is seen.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with a standard mode ("rb", "wb", "rb+", "w"); an empty handle when it cannot be opened.
File openFile(const char* path, const char* mode);

// The argument that follows the last one beginning with '-' and `letter` ("-i", but also "-input"), which is
// not itself scanned as an option; nullptr when no such argument has one after it.
const char* optionValue(int argc, const char* const argv[], char letter);

// The folder of the graphic files, in the current directory.
inline constexpr const char* graphicsFolder = "arquivos";
// A graphic file's own name: grafico_ and the graphic number in three decimal digits, then .bin.
std::string graphicFileName(int graphic);
// The graphic file inside the folder, joined with this platform's separator.
std::string graphicPath(int graphic);
// Creates the graphics folder. Failure is not reported: an existing folder is fine, and any other failure
// shows when a graphic file cannot be opened.
void makeGraphicsFolder();

} // namespace platform

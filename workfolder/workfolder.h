// The work folder that descompressor, compressor and conversor share: the names of what they write there, the line
// of log.txt, the reading of every graphic file, and the messages about them.
#pragma once

#include <cstdint>
#include <string>

namespace workfolder {

// The folder of the graphic files, in the current folder.
inline constexpr const char* graphicsFolder = "arquivos";
// descompressor's account of the blocks, one line a graphic, beside the folder.
inline constexpr const char* logName = "log.txt";
// conversor's preview page, and the folder beside it that holds its pictures.
inline constexpr const char* pageName = "previa.html";
inline constexpr const char* pageFolder = "previa";

// A graphic file's own name: grafico_ and the graphic number in three decimal digits, then .bin.
std::string graphicFileName(int graphic);
// The graphic file inside the folder, joined with this platform's separator.
std::string graphicPath(int graphic);
// Creates the graphics folder. Failure is not reported: an existing folder is fine, and any other failure
// shows when a graphic file cannot be opened.
void makeGraphicsFolder();

// A count of bytes as the messages say it: "1 byte", "2 bytes".
std::string byteCount(std::uint64_t count);

// The message of descompressor and compressor for a file whose size no cartridge image of the graphics has.
void printBadImageSize(const char* path, std::uint64_t size);

} // namespace workfolder

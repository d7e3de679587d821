// The work folder that descompressor, compressor and conversor share: the names of what they write there, the line
// of log.txt, the reading of every graphic file, and the messages about them.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workfolder {

// The folder of the graphic files, in the current folder.
inline constexpr const char* graphicsFolder = "arquivos";
// descompressor's account of the blocks, one line a graphic, beside the folder.
inline constexpr const char* logName = "log.txt";
// conversor's preview page, and the folder beside it that holds its pictures.
inline constexpr const char* pageName = "previa.html";
inline constexpr const char* pageFolder = "previa";

// A graphic's name, grafico_ and its number in three decimal digits ("grafico_012"), as the lines and the pictures
// name it; its file's own name is that and .bin.
std::string graphicName(int graphic);
std::string graphicFileName(int graphic);
// The graphic file inside the folder, joined with this platform's separator.
std::string graphicPath(int graphic);
// Creates the graphics folder. Failure is not reported: an existing folder is fine, and any other failure
// shows when a graphic file cannot be opened.
void makeGraphicsFolder();

// --- log.txt --------------------------------------------------------------------------------------------------

// What a line of log.txt says of one graphic's block.
struct LoggedBlock {
    std::uint32_t address = 0;          // the block's address, HiROM
    std::uint32_t compressedLength = 0; // the block's bytes in the image
};

// The line of log.txt for one graphic: its file's name, the block's address in at least six hexadecimal digits and
// its compressed length in at least four, lowercase, and the line end.
std::string logLine(int graphic, const LoggedBlock& block);
// The graphic and the block that a line says, when it is one of that form (a CR of a Windows line end may stay at
// its end); nothing for any other line.
std::optional<std::pair<int, LoggedBlock>> readLogLine(const std::string& line);
// The lines of `log` that name graphics below `graphics`, by graphic number; graphics without a line have none.
std::vector<std::optional<LoggedBlock>> blocksOfLog(const std::string& log, int graphics);

// --- The graphic files ----------------------------------------------------------------------------------------

// Room for graphic `graphic`'s file of `size` bytes, or nothing to decline it unread.
using GraphicStorage = std::function<std::optional<std::span<std::uint8_t>>(int graphic, std::uint64_t size)>;
// What became of one graphic file at `path`; false to stop the reading there.
using GraphicVisit = std::function<bool(int graphic, const std::string& path, const platform::WholeRead& read)>;
// Reads every graphic file of the folder, in number order, each whole (as platform::readFileWhole reads it, at most
// `limit` bytes) into what `storage` gives for it, and gives `visit` each one's outcome, a missing file's too. False
// when a visit stopped it.
bool readGraphicFiles(std::uint64_t limit, const GraphicStorage& storage, const GraphicVisit& visit);

// --- Messages -------------------------------------------------------------------------------------------------

// What the programs ask, on Windows, before a console window of their own closes (see platform::endProgram).
inline constexpr const char* enterToClose = "Pressione Enter para sair.";

// A count of bytes as the messages say it: "1 byte", "2 bytes".
std::string byteCount(std::uint64_t count);

// The message of descompressor and compressor for a file whose size no cartridge image of the graphics has.
void printBadImageSize(const char* path, std::uint64_t size);

// Says that the graphics folder holds no graphic file with `extension` (".bin", ".png").
void printNoGraphicFiles(std::string_view extension);

// compressor's message for the graphic files that could not be read (`missing`, by number): the first few named.
void printMissing(const std::vector<bool>& missing);

} // namespace workfolder

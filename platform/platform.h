// What both programs ask of the system alike: their start, their messages, files and folders, the command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// --- The run ----------------------------------------------------------------------------------------------

// Readies the process before anything else: a write past a file size limit fails like any other write
// instead of ending the process, and (Linux) the messages take the character set of the environment's locale.
void startProgram();

// Ends the run with `exitCode`, or with 1 when its messages did not all reach standard output (see outputIntact).
// When the program's console is its own (on Windows: started by a double click or by a file dropped on it, so that
// its console holds no other process, and neither output nor input is redirected), it first asks for Enter and
// waits for it, so that the messages can be read before the window closes. It never waits otherwise, and never on
// Linux.
int endProgram(int exitCode);

#ifdef _WIN32
// Runs `program` on the command line that wmain receives in wide characters, so that a file name of any
// characters arrives whole: each argument made UTF-8, the form every path has inside the programs. Gives its exit
// code.
int runWithWideArguments(int argc, wchar_t* argv[], int (*program)(int argc, const char* const argv[]));
#endif

// --- Messages ---------------------------------------------------------------------------------------------
//
// Every message goes to standard output through these. Their texts are Windows-1252 bytes ("\xE3" is the
// a with tilde); the arguments they quote (paths, file names) are in the platform's own form: on Linux the
// bytes as the user gave them, on Windows UTF-8. What the output gets:
// - Linux: the text in UTF-8 when the locale's character set is UTF-8, else its Windows-1252 bytes as they
//   are; the quoted arguments as given, either way.
// - Windows, a console: the whole message through the console's wide-character interface, every letter right.
// - Windows, a file or a pipe: Windows-1252 bytes, the quoted arguments converted as well as they can be.

#if defined(__GNUC__)
#define GFX_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define GFX_PRINTF_FORMAT
#endif

// A formatted message; its own "\n" ends it.
void print(const char* format, ...) GFX_PRINTF_FORMAT;
// A message as a line: a line end follows the text.
void printLine(const char* text);
// A message with no line end.
void printText(const char* text);

// A count of bytes as the messages say it: "1 byte", "2 bytes".
std::string byteCount(std::uint64_t count);

// The message of both programs for a file whose size no cartridge image has.
void printBadImageSize(const char* path, std::uint64_t size);

// The messages are the run's report, so a report that is lost (standard output on a full disk, a closed pipe)
// is a failure. Whether every message so far has reached standard output, what is buffered written out first.
bool outputIntact();

// --- Files ------------------------------------------------------------------------------------------------
//
// Paths are in the platform's own form: on Windows UTF-8, opened, created and replaced through the system's
// wide-character calls, so that a name may hold any character.

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open file, closed when the handle goes. After writing, close it with closeFile instead, so that a
// failure to write out what was buffered is seen.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with a standard mode ("rb", "wb", "rb+", "w"); an empty handle when it cannot be opened. The
// open itself never waits, not even on a FIFO (one that no program writes is opened at once, and regularFileSize
// then refuses it).
File openFile(const char* path, const char* mode);

// The size of an open regular file, its position put back at its start; -1 when it is no regular file (a
// folder, a device) or its size cannot be taken.
std::int64_t regularFileSize(std::FILE* file);

// Reads `bytes.size()` bytes; false when fewer arrive.
bool readExactly(std::FILE* file, std::span<std::uint8_t> bytes);

// What became of reading a file whole.
enum class WholeRead {
    Read,       // every byte
    NotRegular, // no regular file (a folder, a device), or its size could not be taken
    Declined,   // the storage was not given for its size
    Short,      // fewer bytes arrived than the file holds
};
// Room for a file of `size` bytes, or nothing to decline a file of that size unread.
using WholeStorage = std::function<std::optional<std::span<std::uint8_t>>(std::uint64_t size)>;
// Reads the open file whole, from its start, into what `storage` gives for its size.
WholeRead readWhole(std::FILE* file, const WholeStorage& storage);
// The same into `bytes`, made the file's size.
WholeRead readWhole(std::FILE* file, std::vector<std::uint8_t>& bytes);

// Writes every byte; false when the write falls short.
bool writeAll(std::FILE* file, std::span<const std::uint8_t> bytes);

// Closes the file, writing out what was buffered; false when that fails. The handle is empty afterwards.
bool closeFile(File& file);

enum class Replacement {
    Done,      // the file now holds the new bytes
    NoNewFile, // its folder lets no new file be made at all (permission, a read-only disk); the file is as it was
    Failed,    // making, writing, flushing or moving the new file failed otherwise; the file is as it was
};

// Replaces the file at `path` by one that holds `bytes`, whole or not at all: a new file, lzgraficos-XXXXXXXX.tmp
// whatever the file's name, is written beside it (beside the file that symbolic links lead to, which they go on
// naming), flushed to the disk and moved over it in one step, with the old file's permission bits (Linux) or
// attributes (Windows). The folder is reached through the file's own path, so a working folder of any depth does.
// A new file that is not moved is removed again, also when the run is interrupted meanwhile (SIGINT, SIGTERM,
// SIGHUP; the console's Ctrl-C, Ctrl-Break and closing), which then ends with exit code 1.
Replacement replaceFile(const char* path, std::span<const std::uint8_t> bytes);

// Puts a file at `path` that holds `bytes`, whole or not at all: one that is there is replaced as replaceFile
// replaces it; where none is, the new file is made in the same way (written under the temporary name beside, flushed,
// moved into place, removed again on a failure or an interruption), with the permission bits (Linux) or attributes
// (Windows) that a new file gets. So no file of that name is ever cut short in place, left half written or lost.
Replacement writeFileWhole(const char* path, std::span<const std::uint8_t> bytes);

// --- Processors -------------------------------------------------------------------------------------------

// The processors that the process may run on: its affinity, which taskset or a container's limit narrows, not
// the number the machine has. At least 1.
unsigned usableProcessors();

// --- The command line -------------------------------------------------------------------------------------

// The argument that follows the last one beginning with '-' and `letter` ("-i", but also "-input"), which is
// not itself scanned as an option; nullptr when no such argument has one after it.
const char* optionValue(int argc, const char* const argv[], char letter);

// The image that a command line names, and the folder to run in.
struct ImageArgument {
    std::string path;   // the image, as it is opened once the folder is entered
    std::string folder; // the folder to run in; empty for the current one
};
// A command line of two arguments, "-<letter>" (see optionValue) and the image path, run in the current folder; or
// one argument alone that is no option, as the system starts a program that a file was dropped on: that file, run
// in its own folder, so that arquivos/ and log.txt go beside it. Nothing for any other command line.
std::optional<ImageArgument> imageArgument(int argc, const char* const argv[], char letter);

// Makes `folder` the current folder (nothing to do for an empty one); false when it cannot be entered.
bool enterFolder(const std::string& folder);

// --- The graphics folder ----------------------------------------------------------------------------------

// The folder of the graphic files, in the current directory.
inline constexpr const char* graphicsFolder = "arquivos";
// A graphic file's own name: grafico_ and the graphic number in three decimal digits, then .bin.
std::string graphicFileName(int graphic);
// The graphic file inside the folder, joined with this platform's separator.
std::string graphicPath(int graphic);
// Creates the graphics folder. Failure is not reported: an existing folder is fine, and any other failure
// shows when a graphic file cannot be opened.
void makeGraphicsFolder();

// --- Folders and names ------------------------------------------------------------------------------------

// What a name leads to, through symbolic links: nothing at all, a regular file, something else (a folder, a
// device), or Unknown when the system cannot tell (a folder on the way that may not be searched).
enum class Kind { Missing, RegularFile, Other, Unknown };
Kind kindOf(const char* path);

// Creates a folder; false when it cannot be made (one that is there already included).
bool makeFolder(const char* path);
// Removes a file, or a folder with everything in it; true when nothing of that name is left.
bool removeAll(const char* path);
// Gives a file or a folder a new name in one step; false when it cannot (where something has that name already,
// on some systems).
bool renamePath(const char* from, const char* to);

} // namespace platform

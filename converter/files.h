// conversor's files: their extensions, their reading whole (with the limit and the messages of a file that cannot be
// read) and their writing whole.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

using Bytes = std::vector<std::uint8_t>;

// Whether `name` ends with `extension` (".bin"), in any case: names from Windows often come in capitals.
bool hasExtension(std::string_view name, std::string_view extension);

// `name`, which hasExtension finds to end with an extension as long as `extension`, with `extension` in its place,
// each letter in the case of the one it replaces (G.PNG gives G.BIN, g.Png g.Bin): so the file beside is found
// on a system whose names tell the cases apart.
std::string withExtension(const std::string& name, std::string_view extension);

// The largest file that conversor reads: 256 times the largest graphic file that descompressor writes (65535 bytes),
// room for the other tile files that users convert, and small enough that the pictures and sheets of such a file fit
// in the memory of any machine it runs on. A larger file is refused before it is read.
inline constexpr std::uint64_t largestFile = std::uint64_t{16} << 20;

// The largest picture that conversor reads: room for every picture that -png writes of a file of up to largestFile
// bytes, so that whatever -png writes, -bin takes back. A sheet's pixels are the file's bytes and the cells after its
// last tile (less than a row of tiles); each row of pixels gets a filter byte, and a row holds at least 2 bytes (8
// pixels of 2 bits), so the rows are at most half again the bytes; deflate's stored blocks add 5 bytes in 65535, and
// the chunks 12 bytes each. Twice the file and a MiB is more than all of that together.
inline constexpr std::uint64_t largestPicture = 2 * largestFile + (std::uint64_t{1} << 20);

// Reads a file whole, at most `limit` bytes, into `bytes`.
platform::WholeRead readWhole(const std::string& path, Bytes& bytes, std::uint64_t limit = largestFile);

// Says why a file could not be read whole, at most `limit` bytes; nothing for one that was read.
void printReadFailure(const std::string& path, const platform::WholeRead& reading, std::uint64_t limit = largestFile);

// Reads a file whole, at most `limit` bytes; false, after the message, when it cannot be.
bool readFile(const std::string& path, Bytes& bytes, std::uint64_t limit = largestFile);

// Reads every graphic file of the work folder that is there into `graphics` (by number, store::graphicCount of them;
// a missing one stays empty), each whole and at most largestFile bytes. One that is there but cannot be read is said
// (printReadFailure) and stays empty; with `stopAtFailure` the reading ends there. False when one could not be read.
// `arrived`, when given, is told of each graphic read, as soon as it is in `graphics`.
using Arrival = std::function<void(int graphic, const Bytes& bytes)>;
bool readGraphicFiles(std::vector<std::optional<Bytes>>& graphics, bool stopAtFailure, const Arrival& arrived = {});

// Writes a file whole, a new one or one that is there (see platform::writeFileWhole); false when it could not be, and
// the file is then as it was, or not there.
bool putFile(const std::string& path, const Bytes& bytes);

} // namespace files

// Files: opening, sizing and reading them whole, writing and closing them, in each platform's form of paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Paths are in the platform's own form: on Windows UTF-8, opened, created and replaced through the system's
// wide-character calls, so that a name may hold any character.

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open file, closed when the handle goes. After writing, close it with closeFile instead, so that a
// failure to write out what was buffered is seen.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with a standard mode ("rb", "wb", "rb+", "w"); an empty handle when it cannot be opened. The
// open itself never waits, not even on a FIFO (one that no program writes is opened at once, and a whole read
// then refuses it as no regular file).
File openFile(const char* path, const char* mode);

// What became of reading a file whole, and the file's size once it was taken.
struct WholeRead {
    enum class Outcome {
        Read,        // every byte
        Missing,     // no file has the name
        CannotOpen,  // the file is there, but the system would not open it (permission, a lock)
        LinkLoop,    // symbolic links that lead round in a circle (or through more links than the system follows)
        NameTooLong, // the name, or a name on its way, is longer than the system takes
        NotRegular,  // no regular file (a folder, a device), or its size could not be taken
        TooLarge,    // larger than the caller's limit; not read
        Declined,    // the storage was not given for its size; not read
        Short,       // fewer bytes arrived than the file holds
    };
    Outcome outcome = Outcome::Read;
    std::uint64_t size = 0;
};
// Room for a file of `size` bytes, or nothing to decline a file of that size unread.
using WholeStorage = std::function<std::optional<std::span<std::uint8_t>>(std::uint64_t size)>;
// Reads the open file whole, from its start, into what `storage` gives for its size, when that is at most `limit`.
// The outcome is never Missing, CannotOpen, LinkLoop or NameTooLong.
WholeRead readWhole(std::FILE* file, std::uint64_t limit, const WholeStorage& storage);
// Opens `path` with `mode` ("rb", or "rb+" for a file to be written later) and reads it whole as readWhole does;
// a file that does not open is LinkLoop or NameTooLong as the system says, else Missing, NotRegular or CannotOpen as
// kindOf finds it.
WholeRead readFileWhole(const char* path, const char* mode, std::uint64_t limit, const WholeStorage& storage);
// The storage that makes `bytes` the file's size and gives all of it (what it held before is read over).
WholeStorage storageIn(std::vector<std::uint8_t>& bytes);

// Writes every byte; false when the write falls short.
bool writeAll(std::FILE* file, std::span<const std::uint8_t> bytes);

// Closes the file, writing out what was buffered; false when that fails. The handle is empty afterwards.
bool closeFile(File& file);

} // namespace platform

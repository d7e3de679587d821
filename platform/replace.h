// Replacing a file, or a folder, whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class Replacement {
    Done,      // the file now holds the new bytes
    NoNewFile, // its folder lets no new file be made at all (permission, a read-only disk); the file is as it was
    Failed,    // making, writing, flushing or moving the new file failed otherwise; the file is as it was
};

// Replaces the file at `path` by one that holds `bytes`, whole or not at all: a new file, lzgraficos-XXXXXXXX.tmp
// whatever the file's name, is written beside it (beside the file that symbolic links lead to, which they go on
// naming), flushed to the disk and moved over it in one step, with the old file's permission bits (Linux) or
// attributes (Windows). The folder is reached through the file's own path, so a working folder of any depth does.
// A new file that is not moved is removed again, also when the run is interrupted meanwhile (see run.h).
Replacement replaceFile(const char* path, std::span<const std::uint8_t> bytes);

// Puts a file at `path` that holds `bytes`, whole or not at all: one that is there is replaced as replaceFile
// replaces it; where none is, the new file is made in the same way (written under the temporary name beside, flushed,
// moved into place, removed again on a failure or an interruption), with the permission bits (Linux) or attributes
// (Windows) that a new file gets. So no file of that name is ever cut short in place, left half written or lost.
// Unlike replaceFile it follows no link: a symbolic link at `path` is itself replaced by the new file, and the file
// it led to (someone else's, or the very file that the bytes were made from) is left as it was.
Replacement writeFileWhole(const char* path, std::span<const std::uint8_t> bytes);

// One file of a folder that replaceFolder writes: its name inside the folder, and its bytes, or none for a file
// that cannot be had (the replacement then stops at it as at a failed write).
struct FolderFile {
    std::string name;
    std::optional<std::span<const std::uint8_t>> bytes;
};

// What became of replacing a folder, and where things were left.
enum class FolderReplacement {
    Done,                // the new folder has the old one's name, the companion file its new bytes, the old folder gone
    NoNewFolder,         // the new folder could not be made; the old folder and the companion file are as they were
    FileNotWritten,      // a file of the new folder could not be written; the old ones are as they were
    OldNotMovedAside,    // the old folder could not be moved aside; it is as it was, the new files in the new folder
    NewNotMoved,         // the new folder could not take the name; the old one is back, the new files in the new folder
    NewNotMovedOldAside, // the same, but the old folder could not be put back either: it stays aside
    CompanionNotWritten, // the companion file could not be written; the old folder and file are back as they were
    CompanionNotWrittenOldAside, // the same, but the old folder could not be put back: it stays aside
    Interrupted,                 // the run was interrupted; the old folder and file are back as they were
    FolderTaken,    // something that is no folder (a file of the user's) has the folder's name; nothing was done
    CompanionTaken, // something that is no regular file (a folder) has the companion's name; nothing was done
    Busy,           // another run held the lock for longer than folderLockWaitSeconds; nothing was done
    NoLock,         // the lock file could not be made; nothing was done
};

// What replaceFolder did, with the names that its outcome speaks of.
struct FolderResult {
    FolderReplacement outcome = FolderReplacement::Done;
    std::string file;      // FileNotWritten: the path of the file that was not written
    std::string newFolder; // the folder that the new files are written into: `folder`, "-", 8 letters, ".tmp"
    std::string oldFolder; // where the old folder goes aside: `folder`, "-", 8 letters, ".anterior"
    std::string lock;      // the lock file: `folder` and ".lock"
    // Folders aside (this call's old one, or those that earlier calls left) that could not be removed whole, such as
    // one with a file that another program holds open on Windows: each is left under its own name, in no one's way.
    std::vector<std::string> notRemoved;
};

// How long replaceFolder waits for another run that holds the folder's lock.
inline constexpr int folderLockWaitSeconds = 60;

// Puts a new folder that holds `files` in the place of `folder`, and then writes `companion` (a file beside the
// folder that speaks of its files, such as a page that shows them) whole as writeFileWhole does, so that a link there
// is replaced and not followed: the files go into a new folder of a name of its own; the old folder is moved aside
// under a name of its own, the new one takes its name, the companion file is written, and only then is the old
// folder removed. Where a step fails, the steps before are undone as far as they can be, and the result says where
// things were left. A name that is not what the call would replace (no folder at `folder`, no regular file at
// `companion`) is left alone, and nothing is done.
//
// All of it is done holding a lock, `folder` and ".lock" beside the folder, that the system lets go when the process
// ends however it ends; a second call (of another run) meanwhile waits for it, up to folderLockWaitSeconds, so two
// runs at once replace the folder and the companion each in its turn, and the pair always agree. Holding the lock,
// the call clears what calls that were killed left: folders named as this call names its own new and old folders,
// and no other name. Interruptions are deferred meanwhile (see run.h): one that comes undoes the steps done.
FolderResult replaceFolder(const char* folder, std::span<const FolderFile> files, const char* companion,
                           std::span<const std::uint8_t> companionBytes);

} // namespace platform

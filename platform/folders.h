// Folders and names: what a name leads to, making and removing folders, renaming.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The separator that this platform joins a folder and a name with.
#ifdef _WIN32
inline constexpr char separator = '\\';
#else
inline constexpr char separator = '/';
#endif

// What a name leads to, through symbolic links: nothing at all, a regular file, something else (a folder, a
// device), or Unknown when the system cannot tell (a folder on the way that may not be searched).
enum class Kind { Missing, RegularFile, Other, Unknown };
Kind kindOf(const char* path);

// Whether `path` leads to a folder (through links).
bool isFolder(const char* path);
// Whether two paths lead to one and the same file (through links, and as hard links do); false when either is
// missing or cannot be reached.
bool sameFile(const char* first, const char* second);
// The names in a folder, in the platform's form of paths; none when it cannot be read.
std::vector<std::string> namesIn(const char* folder);

// Creates a folder; false when it cannot be made (one that is there already included).
bool makeFolder(const char* path);
// Removes a file, or a folder with everything in it; true when nothing of that name is left.
bool removeAll(const char* path);
// Gives a file or a folder a new name in one step; false when it cannot (where something has that name already,
// on some systems).
bool renamePath(const char* from, const char* to);

} // namespace platform

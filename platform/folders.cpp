// Folders and names through the file system library, with paths in each platform's own form.
#include "platform/folders.h"

#include "platform/charset.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// A path in the platform's own form as the file system library takes it.
std::filesystem::path pathOf(const char* path) {
#ifdef _WIN32
    return std::filesystem::path(wide(path));
#else
    return std::filesystem::path(path);
#endif
}

} // namespace

Kind kindOf(const char* path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(pathOf(path), error);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
        return Kind::Missing;
    case std::filesystem::file_type::regular:
        return Kind::RegularFile;
    case std::filesystem::file_type::none:
    case std::filesystem::file_type::unknown:
        return Kind::Unknown;
    default:
        return Kind::Other;
    }
}

bool isFolder(const char* path) {
    std::error_code error;
    return std::filesystem::is_directory(pathOf(path), error);
}

bool sameFile(const char* first, const char* second) {
    std::error_code error;
    return std::filesystem::equivalent(pathOf(first), pathOf(second), error) && !error;
}

std::vector<std::string> namesIn(const char* folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(pathOf(folder), error), end; !error && entry != end;
         entry.increment(error)) {
#ifdef _WIN32
        const std::wstring name = entry->path().filename().wstring();
        names.push_back(utf16ToUtf8(std::u16string(name.begin(), name.end())));
#else
        names.push_back(entry->path().filename().string());
#endif
    }
    return names;
}

bool makeFolder(const char* path) {
    std::error_code error;
    return std::filesystem::create_directory(pathOf(path), error);
}

bool removeAll(const char* path) {
    std::error_code error;
    std::filesystem::remove_all(pathOf(path), error);
    return !error && !std::filesystem::exists(std::filesystem::symlink_status(pathOf(path), error));
}

bool renamePath(const char* from, const char* to) {
    std::error_code error;
    std::filesystem::rename(pathOf(from), pathOf(to), error);
    return !error;
}

} // namespace platform

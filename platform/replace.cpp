// Replacing a file whole: the new bytes go to a new file beside it, flushed to the disk and moved over it in one
// step.
#include "platform/platform.h"

#include "platform/charset.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Writes every byte to a descriptor and flushes it to the disk; false on any failure.
bool writeAndFlush(int descriptor, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
#ifdef _WIN32
        const int wrote =
            _write(descriptor, bytes.data() + done, static_cast<unsigned>(std::min<std::size_t>(left, 1u << 30)));
#else
        const ssize_t wrote = write(descriptor, bytes.data() + done, left);
#endif
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
#ifdef _WIN32
    return _commit(descriptor) == 0;
#else
    return fsync(descriptor) == 0;
#endif
}

} // namespace

Replacement replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
#ifdef _WIN32
    // Full paths: the replace-file call of some systems (wine's among them) mistakes relative ones.
    const std::wstring given = wide(path);
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring target(needed, L'\0');
    if (needed == 0 || GetFullPathNameW(given.c_str(), needed, target.data(), nullptr) + 1 != needed) {
        return Replacement::Failed;
    }
    target.pop_back();
    // A name of our own beside the file, made only if no file has it yet.
    std::wstring temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        descriptor = _wopen(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        return Replacement::NoNewFile;
    }
    bool done = writeAndFlush(descriptor, bytes);
    done = _close(descriptor) == 0 && done;
    // ReplaceFile keeps the old file's attributes and security settings on the new one. Where it cannot be used
    // (some file systems lack what it needs), moving the new file over the old one is as whole a step.
    done = done && (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                 nullptr) ||
                    MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    if (!done) {
        DeleteFileW(temporary.c_str());
        return Replacement::Failed;
    }
    return Replacement::Done;
#else
    // The file that a symbolic link names: the new file goes beside it, so that the link keeps naming it.
    const std::unique_ptr<char, decltype(&std::free)> target(realpath(path, nullptr), &std::free);
    struct stat old;
    if (!target || stat(target.get(), &old) != 0) {
        return Replacement::Failed;
    }
    std::string temporary = std::string(target.get()) + ".tmp-XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return Replacement::NoNewFile;
    }
    // Permission bits that cannot be kept: better to write in place than to change them.
    if (fchmod(descriptor, old.st_mode & 07777) != 0) {
        close(descriptor);
        unlink(temporary.c_str());
        return Replacement::NoNewFile;
    }
    bool done = writeAndFlush(descriptor, bytes);
    done = close(descriptor) == 0 && done;
    done = done && std::rename(temporary.c_str(), target.get()) == 0;
    if (!done) {
        unlink(temporary.c_str());
        return Replacement::Failed;
    }
    // The folder's new entry to the disk as well; the file is replaced already, so this one is not checked.
    const std::string folder = std::filesystem::path(target.get()).parent_path().string();
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderDescriptor >= 0) {
        (void)fsync(folderDescriptor);
        close(folderDescriptor);
    }
    return Replacement::Done;
#endif
}

} // namespace platform

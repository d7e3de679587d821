// The run's start, messages, files, folders and the command line, in each platform's own form.
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

void startProgram() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

void printLine(const char* text) {
    std::puts(text);
}

void printText(const char* text) {
    std::fputs(text, stdout);
}

void printBadImageSize(const char* path, std::uint64_t size) {
    print("A rom %s tem %llu bytes: n\xE3o \xE9 uma imagem de cartucho de tamanho v\xE1lido, que tem um m\xFAltiplo de "
          "32768 bytes, ou 512 a mais com header. Nada foi gravado.\n",
          path, static_cast<unsigned long long>(size));
}

File openFile(const char* path, const char* mode) {
    return File(std::fopen(path, mode));
}

std::int64_t regularFileSize(std::FILE* file) {
#ifdef _WIN32
    struct _stati64 status;
    if (_fstati64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
#endif
    if (status.st_size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_size);
}

bool readExactly(std::FILE* file, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t got = std::fread(bytes.data() + done, 1, bytes.size() - done, file);
        if (got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

bool writeAll(std::FILE* file, std::span<const std::uint8_t> bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool closeFile(File& file) {
    return std::fclose(file.release()) == 0;
}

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
    const DWORD needed = GetFullPathNameA(path, 0, nullptr, nullptr);
    std::string target(needed, '\0');
    if (needed == 0 || GetFullPathNameA(path, needed, target.data(), nullptr) + 1 != needed) {
        return Replacement::Failed;
    }
    target.pop_back();
    // A name of our own beside the file, made only if no file has it yet.
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        descriptor = _open(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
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
    done = done && (ReplaceFileA(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                 nullptr) ||
                    MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    if (!done) {
        DeleteFileA(temporary.c_str());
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

const char* optionValue(int argc, const char* const argv[], char letter) {
    const char* value = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == letter && i + 1 < argc) {
            value = argv[++i];
        }
    }
    return value;
}

std::string graphicFileName(int graphic) {
    char name[32];
    std::snprintf(name, sizeof name, "grafico_%03d.bin", graphic);
    return name;
}

std::string graphicPath(int graphic) {
    return std::string(graphicsFolder) + separator + graphicFileName(graphic);
}

void makeGraphicsFolder() {
#ifdef _WIN32
    (void)CreateDirectoryA(graphicsFolder, nullptr);
#else
    std::error_code ignored;
    std::filesystem::create_directory(graphicsFolder, ignored);
#endif
}

} // namespace platform

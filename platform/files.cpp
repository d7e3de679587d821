// Files in each platform's own form: opened without waiting, sized, read whole, written and closed with every
// failure seen.
#include "platform/files.h"

#include "platform/charset.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

File openFile(const char* path, const char* mode) {
#ifdef _WIN32
    return File(_wfopen(wide(path).c_str(), wide(mode).c_str()));
#else
    // Opened without blocking: a FIFO that no program writes (or reads) would otherwise hold the open forever.
    // What is no regular file is then refused by its size, before anything is read from it.
    const bool update = std::strchr(mode, '+') != nullptr;
    const int access = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    const int flags = access | (mode[0] == 'w' ? O_CREAT | O_TRUNC : 0) | O_NONBLOCK | O_CLOEXEC;
    const int descriptor = open(path, flags, 0666);
    if (descriptor < 0) {
        return File();
    }
    std::FILE* file = nullptr;
    const int status = fcntl(descriptor, F_GETFL);
    if (status < 0 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0 ||
        (file = fdopen(descriptor, mode)) == nullptr) {
        close(descriptor);
    }
    return File(file);
#endif
}

namespace {

// The size of an open regular file, its position put back at its start; -1 when it is no regular file (a
// folder, a device) or its size cannot be taken.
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

// Reads `bytes.size()` bytes; false when fewer arrive.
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

} // namespace

WholeRead readWhole(std::FILE* file, std::uint64_t limit, const WholeStorage& storage) {
    const std::int64_t size = regularFileSize(file);
    if (size < 0) {
        return {WholeRead::Outcome::NotRegular};
    }
    const auto length = static_cast<std::uint64_t>(size);
    if (length > limit) {
        return {WholeRead::Outcome::TooLarge, length};
    }
    const std::optional<std::span<std::uint8_t>> room = storage(length);
    if (!room) {
        return {WholeRead::Outcome::Declined, length};
    }
    return {readExactly(file, *room) ? WholeRead::Outcome::Read : WholeRead::Outcome::Short, length};
}

WholeRead readFileWhole(const char* path, const char* mode, std::uint64_t limit, const WholeStorage& storage) {
    const File file = openFile(path, mode);
    if (!file) {
        const int error = errno;
#ifdef ELOOP
        if (error == ELOOP) {
            return {WholeRead::Outcome::LinkLoop};
        }
#endif
        if (error == ENAMETOOLONG) {
            return {WholeRead::Outcome::NameTooLong};
        }
        // Whether the file is missing, or is there and the system would not open it.
        switch (kindOf(path)) {
        case Kind::Missing:
            return {WholeRead::Outcome::Missing};
        case Kind::Other:
            return {WholeRead::Outcome::NotRegular};
        case Kind::RegularFile:
        case Kind::Unknown:
            break;
        }
        return {WholeRead::Outcome::CannotOpen};
    }
    return readWhole(file.get(), limit, storage);
}

WholeStorage storageIn(std::vector<std::uint8_t>& bytes) {
    return [&bytes](std::uint64_t size) -> std::optional<std::span<std::uint8_t>> {
        if (size > SIZE_MAX) {
            return std::nullopt;
        }
        bytes.resize(static_cast<std::size_t>(size));
        return std::span(bytes);
    };
}

bool writeAll(std::FILE* file, std::span<const std::uint8_t> bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool closeFile(File& file) {
    return std::fclose(file.release()) == 0;
}

} // namespace platform

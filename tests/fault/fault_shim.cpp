// A library that the end-to-end tests preload into a program (LD_PRELOAD) to make one system call fail as a
// sick disk or a full folder would. GFX_FAULT names the fault:
//   short-read:NAME   the first read of a file opened under a path ending in NAME (through fopen, or a
//                     descriptor given to fdopen) gets half the bytes asked for, every later one none, as a read
//                     cut short by the device does;
//   no-temporary      a new file (mkstemp, or openat with O_CREAT and O_EXCL) cannot be made, as in a folder
//                     without write permission;
//   temporary-name-refused
//                     the same, but the system refuses the name (too long);
//   unreadable:NAME   a file under a path ending in NAME cannot be opened (open) for reading alone, as one whose
//                     permission bits let nobody read it, or that another program holds locked;
//   fsync             fsync fails with an I/O error;
//   hold-fsync:PATH   fsync writes the process's id to PATH and waits, until a signal ends the process;
//   hold-open:NAME    the first open of a path ending in NAME (open, openat, fopen) writes the process's id to the
//                     file that GFX_HELD names and waits for a signal; once one has come and been handled (and has
//                     not ended the process), the open goes on;
//   rename            rename (and renameat) fails with an I/O error;
//   rename-from:NAME  the same for a source path that ends in NAME alone;
//   rename-to:NAME    the same for a target path that ends in NAME alone;
//   unremovable:NAME  a file under a path ending in NAME cannot be removed (unlink, unlinkat, remove), as one that
//                     another program holds open on Windows.
// Everything else goes to the system's own functions.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string_view fault() {
    const char* value = std::getenv("GFX_FAULT");
    return value ? value : "";
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Whether the fault is `kind` ("short-read:") with a NAME that `path` ends in.
bool faultOn(std::string_view kind, const char* path) {
    const std::string_view name = fault();
    return path != nullptr && name.substr(0, kind.size()) == kind && endsWith(path, name.substr(kind.size()));
}

// Holds the process at the first open of a path that the fault names, until a signal has come.
void holdAtOpen(const char* path) {
    static bool held = false;
    if (held || !faultOn("hold-open:", path)) {
        return;
    }
    held = true;
    const char* pidFile = std::getenv("GFX_HELD");
    if (pidFile != nullptr) {
        const std::string pid = std::to_string(getpid());
        const int file = static_cast<int>(syscall(SYS_openat, AT_FDCWD, pidFile, O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (file >= 0) {
            (void)!write(file, pid.data(), pid.size());
            close(file);
        }
    }
    pause();
}

template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The file whose reads are cut short, and whether its first read has come.
std::FILE* shortFile = nullptr;
bool shortened = false;

std::FILE* watch(std::FILE* file, const char* path) {
    if (file && faultOn("short-read:", path)) {
        shortFile = file;
        shortened = false;
    }
    return file;
}

// Whether the fault refuses to open `path` with `flags`; errno then says why.
bool openRefused(const char* path, int flags) {
    if ((flags & O_ACCMODE) == O_RDONLY && faultOn("unreadable:", path)) {
        errno = EACCES;
        return true;
    }
    return false;
}

// Whether the fault makes a rename from `from` to `to` fail; errno then says why.
bool renameRefused(const char* from, const char* to) {
    if (fault() == "rename" || faultOn("rename-from:", from) || faultOn("rename-to:", to)) {
        errno = EIO;
        return true;
    }
    return false;
}

// Whether the fault refuses every new file; errno then says why.
bool newFileRefused() {
    if (fault() == "no-temporary") {
        errno = EACCES;
        return true;
    }
    if (fault() == "temporary-name-refused") {
        errno = ENAMETOOLONG;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

std::FILE* fopen(const char* path, const char* mode) {
    static const auto real = next<std::FILE* (*)(const char*, const char*)>("fopen");
    holdAtOpen(path);
    return watch(real(path, mode), path);
}

std::FILE* fopen64(const char* path, const char* mode) {
    static const auto real = next<std::FILE* (*)(const char*, const char*)>("fopen64");
    holdAtOpen(path);
    return watch(real(path, mode), path);
}

// A stream on a descriptor that the program opened itself: its path is the one the system keeps for it.
std::FILE* fdopen(int descriptor, const char* mode) {
    static const auto real = next<std::FILE* (*)(int, const char*)>("fdopen");
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return watch(real(descriptor, mode), length > 0 ? path : "");
}

std::size_t fread(void* into, std::size_t size, std::size_t count, std::FILE* file) {
    static const auto real = next<std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*)>("fread");
    if (file != nullptr && file == shortFile) {
        if (shortened) {
            return 0;
        }
        shortened = true;
        return real(into, size, count / 2, file);
    }
    return real(into, size, count, file);
}

int fclose(std::FILE* file) {
    static const auto real = next<int (*)(std::FILE*)>("fclose");
    if (file == shortFile) {
        shortFile = nullptr; // the next file may get the same address
    }
    return real(file);
}

int mkstemp(char* pattern) {
    static const auto real = next<int (*)(char*)>("mkstemp");
    return newFileRefused() ? -1 : real(pattern);
}

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    std::va_list arguments;
    va_start(arguments, flags);
    const int mode = (flags & O_CREAT) ? va_arg(arguments, int) : 0;
    va_end(arguments);
    holdAtOpen(path);
    return openRefused(path, flags) ? -1 : real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    std::va_list arguments;
    va_start(arguments, flags);
    const int mode = (flags & O_CREAT) ? va_arg(arguments, int) : 0;
    va_end(arguments);
    if ((flags & O_CREAT) && (flags & O_EXCL) && newFileRefused()) {
        return -1;
    }
    holdAtOpen(path);
    return real(folder, path, flags, mode);
}

int fsync(int descriptor) {
    static const auto real = next<int (*)(int)>("fsync");
    constexpr std::string_view hold = "hold-fsync:";
    if (fault().substr(0, hold.size()) == hold) {
        const std::string path(fault().substr(hold.size()));
        const std::string pid = std::to_string(getpid());
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file >= 0) {
            (void)!write(file, pid.data(), pid.size());
            close(file);
        }
        for (;;) {
            pause();
        }
    }
    if (fault() == "fsync") {
        errno = EIO;
        return -1;
    }
    return real(descriptor);
}

int unlink(const char* path) {
    static const auto real = next<int (*)(const char*)>("unlink");
    if (faultOn("unremovable:", path)) {
        errno = EBUSY;
        return -1;
    }
    return real(path);
}

int unlinkat(int folder, const char* path, int flags) {
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    if (faultOn("unremovable:", path)) {
        errno = EBUSY;
        return -1;
    }
    return real(folder, path, flags);
}

int remove(const char* path) {
    static const auto real = next<int (*)(const char*)>("remove");
    if (faultOn("unremovable:", path)) {
        errno = EBUSY;
        return -1;
    }
    return real(path);
}

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return renameRefused(from, to) ? -1 : real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return renameRefused(from, to) ? -1 : real(fromFolder, from, toFolder, to);
}

} // extern "C"

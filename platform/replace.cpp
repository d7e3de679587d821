// Replacing a file whole, or making a new one whole: the bytes go to a new file beside it, flushed to the disk and
// moved into its place in one step; an interruption on the way removes the new file. And a folder replaced whole.
#include "platform/replace.h"

#include "platform/charset.h"
#include "platform/files.h"
#include "platform/folders.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// The new file's name: a fixed prefix and suffix that say what it is, around letters that differ between runs.
// It does not grow with the replaced file's name, which may already be as long as a name can be.
constexpr char temporaryPrefix[] = "lzgraficos-";
constexpr char temporarySuffix[] = ".tmp";
constexpr int randomLetters = 8;
// Room for the whole name and its terminator (both sizes count one).
constexpr std::size_t temporaryNameSize = sizeof temporaryPrefix + randomLetters + sizeof temporarySuffix - 1;

// Names tried before giving up: each is made only if no file has it yet, so only another file of the same name
// sends us on to the next.
constexpr int temporaryAttempts = 100;

// A new name for each call. Making the file only where no file has the name is what makes it ours; the letters
// only keep two runs from trying the same names in turn.
std::string temporaryName() {
    static std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) << 17 ^
#ifdef _WIN32
        std::uint64_t{GetCurrentProcessId()} << 40;
#else
        static_cast<std::uint64_t>(getpid()) << 40;
#endif
    // splitmix64: every bit of the state stirred into every letter.
    state += 0x9E3779B97F4A7C15;
    std::uint64_t bits = state;
    bits = (bits ^ bits >> 30) * 0xBF58476D1CE4E5B9;
    bits = (bits ^ bits >> 27) * 0x94D049BB133111EB;
    bits ^= bits >> 31;
    std::string name = temporaryPrefix;
    for (int i = 0; i < randomLetters; ++i, bits /= 36) {
        name += "0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36];
    }
    return name + temporarySuffix;
}

#ifdef _WIN32

// The new file while it exists, for the console's control handler, which runs on a thread of its own: its full
// path, set before the file is made and cleared once it is moved into place or removed.
volatile LONG pendingSet = 0;
wchar_t pendingPath[32768];

// Ctrl-C, Ctrl-Break, the console window closing, the user logging off or the system shutting down: the new file
// goes, and the run ends with exit code 1, the old file as it was.
BOOL WINAPI removePendingAndEnd(DWORD) {
    if (pendingSet) {
        DeleteFileW(pendingPath);
    }
    ExitProcess(1);
    return TRUE;
}

// While it lives, an interruption removes the pending new file.
class InterruptionGuard {
public:
    InterruptionGuard() { SetConsoleCtrlHandler(removePendingAndEnd, TRUE); }
    ~InterruptionGuard() {
        pendingSet = 0;
        SetConsoleCtrlHandler(removePendingAndEnd, FALSE);
    }
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// Writes every byte and flushes it to the disk; false on any failure.
bool writeAndFlush(HANDLE file, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            return false;
        }
        done += wrote;
    }
    return FlushFileBuffers(file) != 0;
}

// The file that `path` names, whatever links lead to it, as a full path (in the \\?\ form that any length takes,
// where the system can tell it); its attributes beside. Empty when it cannot be opened; `missing` then says whether
// that is because no file has the name.
std::wstring finalPath(const char* path, DWORD& attributes, bool& missing) {
    const std::wstring name = wide(path);
    const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    missing = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring resolved(32768, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    BY_HANDLE_FILE_INFORMATION information;
    attributes = GetFileInformationByHandle(file, &information) ? information.dwFileAttributes : 0;
    CloseHandle(file);
    // A file system that cannot tell (some network drives): the full path of the name as given.
    if (length == 0 || length >= resolved.size()) {
        length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(resolved.size()), resolved.data(), nullptr);
    }
    resolved.resize(length < resolved.size() ? length : 0);
    return resolved;
}

// The full path of a file that does not exist yet, as the system makes it of `path`; empty when it cannot.
std::wstring fullPath(const char* path) {
    std::wstring full(32768, L'\0');
    const DWORD length = GetFullPathNameW(wide(path).c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length < full.size() ? length : 0);
    return full;
}

#else

// The new file while it exists, for the signal handler: its folder and its name there, set before the file is made
// and cleared once it is moved into place or removed.
volatile std::sig_atomic_t pendingSet = 0;
int pendingFolder = -1;
char pendingName[temporaryNameSize];

// The signals that end a run when the user interrupts it (Ctrl-C), a program asks it to end, or its terminal goes.
constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: removes the new file, and ends the run with exit code 1, the old file as it was.
extern "C" void removePendingAndEnd(int) {
    if (pendingSet) {
        unlinkat(pendingFolder, pendingName, 0);
    }
    _exit(1);
}

// While it lives, an interruption removes the pending new file. A signal that the run was started to ignore (nohup,
// a background job) stays ignored.
class InterruptionGuard {
public:
    InterruptionGuard() {
        struct sigaction action = {};
        action.sa_handler = removePendingAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int signal : interruptions) {
            sigaddset(&action.sa_mask, signal);
        }
        for (std::size_t i = 0; i < std::size(interruptions); ++i) {
            sigaction(interruptions[i], nullptr, &old_[i]);
            if (old_[i].sa_handler != SIG_IGN) {
                sigaction(interruptions[i], &action, nullptr);
            }
        }
    }
    ~InterruptionGuard() {
        pendingSet = 0;
        for (std::size_t i = 0; i < std::size(interruptions); ++i) {
            sigaction(interruptions[i], &old_[i], nullptr);
        }
    }
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

private:
    struct sigaction old_[std::size(interruptions)];
};

// Writes every byte to a descriptor and flushes it to the disk; false on any failure.
bool writeAndFlush(int descriptor, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return fsync(descriptor) == 0;
}

// A name in a folder, the folder held open: every call on the entry goes through paths relative to it, which work
// however long the folder's own path is.
struct Entry {
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
        if (folder >= 0) {
            close(folder);
        }
    }
    // Goes to `path`, taken relative to the folder held (or the current one): its folder is opened, and the held one
    // closed. False when that folder cannot be opened.
    bool moveTo(std::string_view path) {
        const std::size_t slash = path.rfind('/');
        const std::string within = slash == std::string_view::npos ? "."
                                   : slash == 0 ? "/"
                                                : std::string(path.substr(0, slash));
        const int opened = openat(folder >= 0 ? folder : AT_FDCWD, within.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0) {
            return false;
        }
        if (folder >= 0) {
            close(folder);
        }
        folder = opened;
        name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
        return true;
    }

    int folder = -1;
    std::string name;
};

// The entry of the file that `path` names, following symbolic links (as many as the system follows itself), so
// that the new file goes beside it and the links keep naming it. False when a folder on the way cannot be opened.
bool finalEntry(const char* path, Entry& entry) {
    if (!entry.moveTo(path)) {
        return false;
    }
    constexpr int mostLinks = 40;
    for (int link = 0; link < mostLinks; ++link) {
        char target[PATH_MAX];
        const ssize_t length = readlinkat(entry.folder, entry.name.c_str(), target, sizeof target);
        if (length < 0) {
            return true; // no link (or no file, which the caller's stat finds)
        }
        if (static_cast<std::size_t>(length) == sizeof target ||
            !entry.moveTo({target, static_cast<std::size_t>(length)})) {
            return false;
        }
    }
    return false;
}

#endif

// What the file at `path` becomes: `bytes`, whole or not at all (see replaceFile). Where no file has the name, a new
// one is made in the same way when `mayMake`, with the permission bits (Linux) or attributes (Windows) that a new
// file gets; without `mayMake` that is a failure.
Replacement putWhole(const char* path, std::span<const std::uint8_t> bytes, bool mayMake) {
#ifdef _WIN32
    DWORD attributes = 0;
    bool missing = false;
    std::wstring target = finalPath(path, attributes, missing);
    if (target.empty() && missing && mayMake) {
        target = fullPath(path);
    }
    const std::size_t slash = target.rfind(L'\\');
    if (slash == std::wstring::npos) {
        return Replacement::Failed;
    }
    // Attributes that a file may carry and that the new one keeps; a read-only image is never replaced.
    attributes &=
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const InterruptionGuard guard;
    // The new file shares deletion, so that the control handler can remove it while it is being written.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (int attempt = 0; attempt < temporaryAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target.substr(0, slash + 1) + wide(temporaryName());
        if (temporary.size() >= std::size(pendingPath)) {
            return Replacement::Failed;
        }
        temporary.copy(pendingPath, temporary.size());
        pendingPath[temporary.size()] = L'\0';
        pendingSet = 1;
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            pendingSet = 0;
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
                return Replacement::NoNewFile;
            }
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return Replacement::Failed;
            }
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return Replacement::Failed;
    }
    bool done = writeAndFlush(file, bytes);
    done = CloseHandle(file) && done;
    // A rename that replaces the old name in one step. ReplaceFile is not used: some systems (wine's) carry it out
    // by moving the old file aside under a temporary name of their own, which a failure leaves behind, and with no
    // image at all for a moment.
    done = done && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) {
        DeleteFileW(temporary.c_str());
        return Replacement::Failed;
    }
    return Replacement::Done;
#else
    Entry image;
    if (!finalEntry(path, image)) {
        return Replacement::Failed;
    }
    struct stat old;
    const bool there = fstatat(image.folder, image.name.c_str(), &old, 0) == 0;
    if (!there && !(mayMake && errno == ENOENT)) {
        return Replacement::Failed;
    }
    const InterruptionGuard guard;
    int descriptor = -1;
    for (int attempt = 0; attempt < temporaryAttempts && descriptor < 0; ++attempt) {
        const std::string name = temporaryName();
        name.copy(pendingName, name.size());
        pendingName[name.size()] = '\0';
        pendingFolder = image.folder;
        // Set before the file is made, so that no moment goes by with the file made and not known to the handler.
        pendingSet = 1;
        // A file that replaces another is made for this user alone until it takes the old one's bits; a new one
        // gets what the user's umask leaves of 0666, as any new file does.
        descriptor = openat(image.folder, pendingName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, there ? 0600 : 0666);
        if (descriptor < 0) {
            pendingSet = 0;
            // Write in place only where no file can be made in the folder at all; a name the system refuses, or
            // any other failure, is a failure to write.
            if (errno == EACCES || errno == EPERM || errno == EROFS) {
                return Replacement::NoNewFile;
            }
            if (errno != EEXIST) {
                return Replacement::Failed;
            }
        }
    }
    if (descriptor < 0) {
        return Replacement::Failed;
    }
    // Permission bits that cannot be kept: better to write in place than to change them.
    if (there && fchmod(descriptor, old.st_mode & 07777) != 0) {
        close(descriptor);
        unlinkat(image.folder, pendingName, 0);
        return Replacement::NoNewFile;
    }
    bool done = writeAndFlush(descriptor, bytes);
    done = close(descriptor) == 0 && done;
    done = done && renameat(image.folder, pendingName, image.folder, image.name.c_str()) == 0;
    if (!done) {
        unlinkat(image.folder, pendingName, 0);
        return Replacement::Failed;
    }
    // The folder's new entry to the disk as well; the file is replaced already, so this one is not checked.
    pendingSet = 0;
    const int folder = openat(image.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)fsync(folder);
        close(folder);
    }
    return Replacement::Done;
#endif
}

} // namespace

Replacement replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
    return putWhole(path, bytes, false);
}

Replacement writeFileWhole(const char* path, std::span<const std::uint8_t> bytes) {
    return putWhole(path, bytes, true);
}

namespace {

// Writes a file into the new folder, which this call made: the folder, not the file, takes the old one's place
// whole, so a file cut short there is never used.
bool writeIntoNewFolder(const std::string& path, std::span<const std::uint8_t> bytes) {
    File out = openFile(path.c_str(), "wb");
    return out && writeAll(out.get(), bytes) && closeFile(out);
}

} // namespace

FolderResult replaceFolder(const char* folder, std::span<const FolderFile> files, const char* companion,
                           std::span<const std::uint8_t> companionBytes) {
    FolderResult result;
    result.newFolder = std::string(folder) + ".tmp";
    result.oldFolder = std::string(folder) + ".anterior";
    const char* const fresh = result.newFolder.c_str();
    const char* const aside = result.oldFolder.c_str();
    // Puts the old folder back in its place, where it was moved aside; false when it stays aside.
    const auto putOldBack = [&] { return renamePath(aside, folder); };
    // What an interrupted call left: its new files go, and an old folder still aside comes back.
    removeAll(fresh);
    if (kindOf(folder) == Kind::Missing) {
        putOldBack();
    }
    removeAll(aside);
    if (!makeFolder(fresh)) {
        result.outcome = FolderReplacement::NoNewFolder;
        return result;
    }
    for (const FolderFile& file : files) {
        const std::string path = result.newFolder + separator + file.name;
        if (!file.bytes || !writeIntoNewFolder(path, *file.bytes)) {
            removeAll(fresh);
            result.outcome = FolderReplacement::FileNotWritten;
            result.file = path;
            return result;
        }
    }
    const bool hadFolder = kindOf(folder) != Kind::Missing;
    if (hadFolder && !renamePath(folder, aside)) {
        result.outcome = FolderReplacement::OldNotMovedAside;
        return result;
    }
    if (!renamePath(fresh, folder)) {
        result.outcome =
            !hadFolder || putOldBack() ? FolderReplacement::NewNotMoved : FolderReplacement::NewNotMovedOldAside;
        return result;
    }
    if (writeFileWhole(companion, companionBytes) != Replacement::Done) {
        const bool restored = removeAll(folder) && (!hadFolder || putOldBack());
        result.outcome = restored || !hadFolder ? FolderReplacement::CompanionNotWritten
                                                : FolderReplacement::CompanionNotWrittenOldAside;
        return result;
    }
    // A folder that cannot be removed now (a file open in another program, on Windows) goes on the next call.
    removeAll(aside);
    return result;
}

} // namespace platform

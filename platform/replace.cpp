// Replacing a file whole, or making a new one whole: the bytes go to a new file beside it, flushed to the disk and
// moved into its place in one step; an interruption on the way removes the new file. And a folder replaced whole.
#include "platform/replace.h"

#include "platform/charset.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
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

// The letters that a temporary name differs by: digits and lowercase letters.
constexpr char nameLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// New letters for each call. Making the file only where no file has the name is what makes it ours; the letters
// only keep two runs from trying the same names in turn.
std::string differentLetters() {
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
    std::string letters;
    for (int i = 0; i < randomLetters; ++i, bits /= 36) {
        letters += nameLetters[bits % 36];
    }
    return letters;
}

// A new file's name beside the file it replaces.
std::string temporaryName() {
    return temporaryPrefix + differentLetters() + temporarySuffix;
}

#ifdef _WIN32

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
    std::wstring resolved(longestPath + 1, L'\0');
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
    std::wstring full(longestPath + 1, L'\0');
    const DWORD length = GetFullPathNameW(wide(path).c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length < full.size() ? length : 0);
    return full;
}

#else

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

// What the file at `path` becomes: `bytes`, whole or not at all (see replaceFile). With `followLinks` the file that
// symbolic links lead to is replaced; without, a link at `path` is itself replaced by the new file, its target left
// alone. Where no file has the name, a new one is made in the same way when `mayMake`, with the permission bits
// (Linux) or attributes (Windows) that a new file gets; without `mayMake` that is a failure. An interruption in a
// deferral (see run.h) is a failure before the new file is moved into place.
Replacement putWhole(const char* path, std::span<const std::uint8_t> bytes, bool mayMake, bool followLinks) {
#ifdef _WIN32
    DWORD attributes = 0;
    bool missing = false;
    std::wstring target;
    if (followLinks) {
        target = finalPath(path, attributes, missing);
    } else {
        const DWORD found = GetFileAttributesW(wide(path).c_str());
        missing = found == INVALID_FILE_ATTRIBUTES &&
                  (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
        attributes = found == INVALID_FILE_ATTRIBUTES || (found & FILE_ATTRIBUTE_REPARSE_POINT) ? 0 : found;
        if (found != INVALID_FILE_ATTRIBUTES || missing) {
            target = fullPath(path);
        }
    }
    if (target.empty() && missing && mayMake) {
        target = fullPath(path);
    }
    if (missing && !mayMake) {
        return Replacement::Failed;
    }
    const std::size_t slash = target.rfind(L'\\');
    if (slash == std::wstring::npos) {
        return Replacement::Failed;
    }
    // Attributes that a file may carry and that the new one keeps; a read-only image is never replaced.
    attributes &=
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // The new file shares deletion, so that the control handler can remove it while it is being written.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (int attempt = 0; attempt < temporaryAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target.substr(0, slash + 1) + wide(temporaryName());
        if (temporary.size() > longestPath) {
            return Replacement::Failed;
        }
        setPendingFile(temporary.c_str());
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            clearPendingFile();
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
    done = CloseHandle(file) && done && !interrupted();
    // A rename that replaces the old name in one step. ReplaceFile is not used: some systems (wine's) carry it out
    // by moving the old file aside under a temporary name of their own, which a failure leaves behind, and with no
    // image at all for a moment.
    done = done && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) {
        DeleteFileW(temporary.c_str());
        clearPendingFile();
        return Replacement::Failed;
    }
    clearPendingFile();
    return Replacement::Done;
#else
    Entry image;
    if (followLinks ? !finalEntry(path, image) : !image.moveTo(path)) {
        return Replacement::Failed;
    }
    struct stat old;
    const bool there = fstatat(image.folder, image.name.c_str(), &old, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && !(mayMake && errno == ENOENT)) {
        return Replacement::Failed;
    }
    // A link that is replaced gives the new file nothing: it gets a new file's bits.
    const bool keepBits = there && !S_ISLNK(old.st_mode);
    int descriptor = -1;
    char name[temporaryNameSize];
    for (int attempt = 0; attempt < temporaryAttempts && descriptor < 0; ++attempt) {
        const std::string made = temporaryName();
        made.copy(name, made.size());
        name[made.size()] = '\0';
        setPendingFile(image.folder, name);
        // A file that replaces another is made for this user alone until it takes the old one's bits; a new one
        // gets what the user's umask leaves of 0666, as any new file does.
        descriptor = openat(image.folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepBits ? 0600 : 0666);
        if (descriptor < 0) {
            clearPendingFile();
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
    if (keepBits && fchmod(descriptor, old.st_mode & 07777) != 0) {
        close(descriptor);
        unlinkat(image.folder, name, 0);
        clearPendingFile();
        return Replacement::NoNewFile;
    }
    bool done = writeAndFlush(descriptor, bytes);
    done = close(descriptor) == 0 && done && !interrupted();
    done = done && renameat(image.folder, name, image.folder, image.name.c_str()) == 0;
    if (!done) {
        unlinkat(image.folder, name, 0);
        clearPendingFile();
        return Replacement::Failed;
    }
    // The folder's new entry to the disk as well; the file is replaced already, so this one is not checked.
    clearPendingFile();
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
    return putWhole(path, bytes, false, true);
}

Replacement writeFileWhole(const char* path, std::span<const std::uint8_t> bytes) {
    return putWhole(path, bytes, true, false);
}

namespace {

// Writes a file into the new folder, which this call made: the folder, not the file, takes the old one's place
// whole, so a file cut short there is never used.
bool writeIntoNewFolder(const std::string& path, std::span<const std::uint8_t> bytes) {
    File out = openFile(path.c_str(), "wb");
    return out && writeAll(out.get(), bytes) && closeFile(out);
}

// The lock of a folder's replacement: a file beside the folder that one process at a time holds, and that the system
// lets go when the process ends, however it ends, so that one left by a killed run stops nobody.
class FolderLock {
public:
    enum class Taken { Held, Busy, Failed };

    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
#ifdef _WIN32
        // Marked to be deleted on its close (when it was empty, as ours are): the file goes with the handle.
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
#else
        // Removed while still held: a run that opened it meanwhile finds, once it holds it, that the name is no
        // longer its file, and starts again. A file of that name that holds anything is someone's: it stays.
        struct stat held;
        if (descriptor_ >= 0) {
            if (fstat(descriptor_, &held) == 0 && held.st_size == 0) {
                unlink(path_.c_str());
            }
            close(descriptor_);
        }
#endif
    }

    // Takes the lock at `path`, waiting up to folderLockWaitSeconds while another process holds it, and no longer once
    // the run is interrupted.
    Taken take(const std::string& path) {
        path_ = path;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(folderLockWaitSeconds);
        for (;;) {
            const Taken taken = tryOnce();
            // An interruption ends the wait as well (the caller says so).
            if (taken != Taken::Busy || std::chrono::steady_clock::now() >= deadline || interrupted()) {
                return taken;
            }
#ifdef _WIN32
            Sleep(20);
#else
            usleep(20000);
#endif
        }
    }

private:
#ifdef _WIN32
    Taken tryOnce() {
        // Shared with no one, and (when empty, as ours are; a file of that name that holds anything is someone's)
        // deleted when closed, or when the process ends.
        handle_ = CreateFileW(wide(path_.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size;
            if (GetFileSizeEx(handle_, &size) && size.QuadPart == 0) {
                FILE_DISPOSITION_INFO disposition = {TRUE};
                (void)SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition);
            }
            return Taken::Held;
        }
        // Open in another process, or deleted by it and not yet gone.
        const DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Taken::Busy : Taken::Failed;
    }
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    Taken tryOnce() {
        const int descriptor = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            return Taken::Failed;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK || errno == EINTR;
            close(descriptor);
            return busy ? Taken::Busy : Taken::Failed;
        }
        // Held; but the holder before may have removed the name meanwhile, and another run made a new file there.
        struct stat held;
        struct stat named;
        if (fstat(descriptor, &held) == 0 && stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            descriptor_ = descriptor;
            return Taken::Held;
        }
        close(descriptor);
        return Taken::Busy;
    }
    int descriptor_ = -1;
#endif
    std::string path_;
};

// `folder`, "-", new letters and `suffix`: the name of a folder of this call's own.
std::string folderOfItsOwn(const std::string& folder, const char* suffix) {
    return folder + "-" + differentLetters() + suffix;
}

// Whether `name` is one that folderOfItsOwn gives for the folder named `base` with `suffix`.
bool isFolderOfItsOwn(std::string_view name, std::string_view base, std::string_view suffix) {
    if (name.size() != base.size() + 1 + randomLetters + suffix.size() || name.substr(0, base.size()) != base ||
        name[base.size()] != '-' || name.substr(name.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::string_view letters = name.substr(base.size() + 1, randomLetters);
    return letters.find_first_not_of(nameLetters) == std::string_view::npos;
}

constexpr char newSuffix[] = ".tmp";
constexpr char oldSuffix[] = ".anterior";

// Removes what calls that were killed on the way left beside `folder`: folders of its new or old folders' names. An
// old one goes back into its place when the folder itself is missing (the call was killed between the moves). Those
// that cannot be removed are added to `notRemoved`.
void clearLeftovers(const std::string& folder, std::vector<std::string>& notRemoved) {
    const std::size_t slash = folder.find_last_of(separator == '/' ? "/" : "/\\");
    const std::string within = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
    for (const std::string& name : namesIn(within.c_str())) {
        const std::string path = prefix + name;
        const bool old = isFolderOfItsOwn(name, base, oldSuffix);
        if (!(old || isFolderOfItsOwn(name, base, newSuffix)) || !isFolder(path.c_str())) {
            continue;
        }
        if (old && kindOf(folder.c_str()) == Kind::Missing && renamePath(path.c_str(), folder.c_str())) {
            continue;
        }
        if (!removeAll(path.c_str())) {
            notRemoved.push_back(path);
        }
    }
}

// A name that nothing has yet, of a folder of this call's own; empty when none was found.
std::string freeName(const std::string& folder, const char* suffix) {
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        std::string name = folderOfItsOwn(folder, suffix);
        if (kindOf(name.c_str()) == Kind::Missing) {
            return name;
        }
    }
    return {};
}

// Names that stand for something else than what replaceFolder replaces are the user's: a folder's name that is no
// folder, a companion's that is no regular file. Which one is taken, if either.
std::optional<FolderReplacement> takenName(const char* folder, const char* companion) {
    if (kindOf(folder) != Kind::Missing && !isFolder(folder)) {
        return FolderReplacement::FolderTaken;
    }
    const Kind page = kindOf(companion);
    if (page != Kind::Missing && page != Kind::RegularFile) {
        return FolderReplacement::CompanionTaken;
    }
    return std::nullopt;
}

} // namespace

FolderResult replaceFolder(const char* folder, std::span<const FolderFile> files, const char* companion,
                           std::span<const std::uint8_t> companionBytes) {
    FolderResult result;
    result.lock = std::string(folder) + ".lock";
    if (const std::optional<FolderReplacement> taken = takenName(folder, companion)) {
        result.outcome = *taken;
        return result;
    }
    const InterruptionDeferral deferral;
    FolderLock lock;
    switch (lock.take(result.lock)) {
    case FolderLock::Taken::Held:
        break;
    case FolderLock::Taken::Busy:
        result.outcome = interrupted() ? FolderReplacement::Interrupted : FolderReplacement::Busy;
        return result;
    case FolderLock::Taken::Failed:
        result.outcome = FolderReplacement::NoLock;
        return result;
    }
    // The lock is held: no live call is at work on these names, and what others left is theirs no more.
    clearLeftovers(folder, result.notRemoved);
    // The names may have changed while the lock was awaited.
    if (const std::optional<FolderReplacement> taken = takenName(folder, companion)) {
        result.outcome = *taken;
        return result;
    }
    result.newFolder = freeName(folder, newSuffix);
    const char* const fresh = result.newFolder.c_str();
    if (result.newFolder.empty() || !makeFolder(fresh)) {
        result.outcome = FolderReplacement::NoNewFolder;
        return result;
    }
    for (const FolderFile& file : files) {
        const std::string path = result.newFolder + separator + file.name;
        if (interrupted()) {
            removeAll(fresh);
            result.outcome = FolderReplacement::Interrupted;
            return result;
        }
        if (!file.bytes || !writeIntoNewFolder(path, *file.bytes)) {
            removeAll(fresh);
            result.outcome = interrupted() ? FolderReplacement::Interrupted : FolderReplacement::FileNotWritten;
            result.file = path;
            return result;
        }
    }
    const bool hadFolder = isFolder(folder);
    result.oldFolder = hadFolder ? freeName(folder, oldSuffix) : std::string();
    const char* const aside = result.oldFolder.c_str();
    // Puts the old folder back in its place, where it was moved aside; false when it stays aside.
    const auto putOldBack = [&] { return !hadFolder || renamePath(aside, folder); };
    if (interrupted()) {
        removeAll(fresh);
        result.outcome = FolderReplacement::Interrupted;
        return result;
    }
    if (hadFolder && (result.oldFolder.empty() || !renamePath(folder, aside))) {
        result.outcome = FolderReplacement::OldNotMovedAside;
        return result;
    }
    if (!renamePath(fresh, folder)) {
        result.outcome = putOldBack() ? FolderReplacement::NewNotMoved : FolderReplacement::NewNotMovedOldAside;
        return result;
    }
    if (interrupted() || writeFileWhole(companion, companionBytes) != Replacement::Done) {
        // Where there was no old folder, none can stay aside: the old state (no folder) is what is put back.
        const bool restored = (removeAll(folder) && putOldBack()) || !hadFolder;
        result.outcome = restored && interrupted() ? FolderReplacement::Interrupted
                         : restored                ? FolderReplacement::CompanionNotWritten
                                                   : FolderReplacement::CompanionNotWrittenOldAside;
        return result;
    }
    // A folder that cannot be removed whole (a file open in another program, on Windows) is left where it is, under a
    // name of its own that no later call needs; the next call tries again.
    if (hadFolder && !removeAll(aside)) {
        result.notRemoved.push_back(result.oldFolder);
    }
    return result;
}

} // namespace platform

// The run's start, its messages and their health, files, folders, processors and the command line, in each
// platform's own form.
#include "platform/platform.h"

#include "platform/charset.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <string_view>
#include <sys/stat.h>
#include <windows.h>
#else
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <langinfo.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

namespace {

#ifdef _WIN32
// A wide text that the system gave, such as an argument, in the UTF-8 that paths have inside the programs.
std::string utf8Of(const wchar_t* text) {
    const std::wstring_view units(text);
    return utf16ToUtf8(std::u16string(units.begin(), units.end()));
}
#endif

// A message text (Windows-1252) in the character set of the arguments it quotes, which is what writeMessage
// takes: on Windows UTF-8; on Linux UTF-8 in a UTF-8 locale, and in any other the bytes as they are.
std::string messageText(const char* text) {
#ifdef _WIN32
    return windows1252ToUtf8(text);
#else
    return isUtf8Codeset(nl_langinfo(CODESET)) ? windows1252ToUtf8(text) : std::string(text);
#endif
}

// A message made whole, its arguments put in.
std::string formatted(const char* format, std::va_list arguments) {
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

#ifdef _WIN32
// Writes UTF-8 text to standard output when that is a console, through the console's wide-character interface;
// false when it is no console, or one that took none of it. A console shows what this interface gets whatever
// its code page: the run changes no state of the console, so there is none to put back when it ends or is cut
// short. Line ends as standard output's text mode writes them.
bool writeConsole(const std::string& text) {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        return false;
    }
    std::wstring units;
    for (const wchar_t unit : wide(text)) {
        units += unit == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, unit);
    }
    // Anything that went through the C library's buffer goes before.
    std::fflush(stdout);
    std::size_t done = 0;
    DWORD wrote = 0;
    while (done < units.size() &&
           WriteConsoleW(console, units.data() + done,
                         static_cast<DWORD>(std::min<std::size_t>(units.size() - done, 8192)), &wrote, nullptr) &&
           wrote > 0) {
        done += wrote;
    }
    return done > 0 || units.empty();
}
#endif

// A message that standard output did not take.
bool outputLost = false;

// Writes a message, as messageText gives it with its arguments in, to standard output.
void writeMessage(const std::string& text) {
#ifdef _WIN32
    if (!writeConsole(text)) {
        // A file or a pipe: the Windows-1252 bytes that Windows programs read.
        outputLost = std::fputs(utf8ToWindows1252(text).c_str(), stdout) == EOF || outputLost;
    }
#else
    outputLost = std::fputs(text.c_str(), stdout) == EOF || outputLost;
#endif
}

} // namespace

void startProgram() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    // The character set alone: the numbers that printf writes stay as the C locale writes them.
    std::setlocale(LC_CTYPE, "");
#endif
}

int endProgram(int exitCode) {
    const int code = outputIntact() ? exitCode : 1;
#ifdef _WIN32
    // A console that holds this process alone was made for it; one that it shares belongs to a prompt or a script.
    DWORD processes[2];
    DWORD mode = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
        GetConsoleMode(input, &mode)) {
        printLine("Pressione Enter para sair.");
        // Until a line end, or until the console gives nothing more (closed, or an end of input).
        wchar_t typed[64];
        DWORD got = 0;
        while (ReadConsoleW(input, typed, 64, &got, nullptr) && got > 0 &&
               std::find(typed, typed + got, L'\r') == typed + got &&
               std::find(typed, typed + got, L'\n') == typed + got) {
        }
    }
#endif
    return code;
}

#ifdef _WIN32
int runWithWideArguments(int argc, wchar_t* argv[], int (*program)(int argc, const char* const argv[])) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(utf8Of(argv[i]));
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    pointers.push_back(nullptr);
    return program(argc, pointers.data());
}
#endif

void print(const char* format, ...) {
    const std::string text = messageText(format);
    std::va_list arguments;
    va_start(arguments, format);
    const std::string message = formatted(text.c_str(), arguments);
    va_end(arguments);
    writeMessage(message);
}

void printLine(const char* text) {
    writeMessage(messageText(text) + "\n");
}

void printText(const char* text) {
    writeMessage(messageText(text));
}

std::string byteCount(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

void printBadImageSize(const char* path, std::uint64_t size) {
    print("A rom %s tem %llu bytes: n\xE3o \xE9 uma imagem de cartucho de tamanho v\xE1lido, que tem um m\xFAltiplo de "
          "32768 bytes, ou 512 a mais com header. Nada foi gravado.\n",
          path, static_cast<unsigned long long>(size));
}

bool outputIntact() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout) && !outputLost;
}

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

WholeRead readWhole(std::FILE* file, const WholeStorage& storage) {
    const std::int64_t size = regularFileSize(file);
    if (size < 0) {
        return WholeRead::NotRegular;
    }
    const std::optional<std::span<std::uint8_t>> room = storage(static_cast<std::uint64_t>(size));
    if (!room) {
        return WholeRead::Declined;
    }
    return readExactly(file, *room) ? WholeRead::Read : WholeRead::Short;
}

WholeRead readWhole(std::FILE* file, std::vector<std::uint8_t>& bytes) {
    return readWhole(file, [&bytes](std::uint64_t size) -> std::optional<std::span<std::uint8_t>> {
        if (size > SIZE_MAX) {
            return std::nullopt;
        }
        bytes.resize(static_cast<std::size_t>(size));
        return std::span(bytes);
    });
}

bool writeAll(std::FILE* file, std::span<const std::uint8_t> bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool closeFile(File& file) {
    return std::fclose(file.release()) == 0;
}

unsigned usableProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
#else
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    // A mask the call cannot give (more processors than it holds): the machine's count, as the best guess left.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

std::optional<ImageArgument> imageArgument(int argc, const char* const argv[], char letter) {
    if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0') {
        // The folder and the name as the platform splits them: on Windows at either separator, after a drive.
#ifdef _WIN32
        const std::u8string given(reinterpret_cast<const char8_t*>(argv[1]));
        const std::filesystem::path file(given);
        const std::u8string folder = file.parent_path().u8string();
        const std::u8string name = file.filename().u8string();
        return ImageArgument{std::string(name.begin(), name.end()), std::string(folder.begin(), folder.end())};
#else
        const std::filesystem::path file(argv[1]);
        return ImageArgument{file.filename().string(), file.parent_path().string()};
#endif
    }
    const char* path = optionValue(argc, argv, letter);
    if (argc != 3 || !path) {
        return std::nullopt;
    }
    return ImageArgument{path, ""};
}

bool enterFolder(const std::string& folder) {
    if (folder.empty()) {
        return true;
    }
#ifdef _WIN32
    return _wchdir(wide(folder).c_str()) == 0;
#else
    return chdir(folder.c_str()) == 0;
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
    (void)CreateDirectoryW(wide(graphicsFolder).c_str(), nullptr);
#else
    std::error_code ignored;
    std::filesystem::create_directory(graphicsFolder, ignored);
#endif
}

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

// The run's start and end, its wide-character command line, and its messages and their health, in each platform's
// own form.
#include "platform/run.h"

#include "platform/charset.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <string_view>
#include <windows.h>
#else
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>
#endif

namespace platform {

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

// Interruptions: whether one came, how deep the deferrals are, and the pending new file. Only what a signal handler
// (or the console's handler, on a thread of its own) may touch: lock-free atomics, and fixed buffers written before
// the flag that says they hold something.
std::atomic<int> interruptionCame = 0;
std::atomic<int> deferrals = 0;
std::atomic<int> pendingSet = 0;
static_assert(std::atomic<int>::is_always_lock_free);

#ifdef _WIN32

wchar_t pendingPath[longestPath + 1];

// Ctrl-C, Ctrl-Break, the console window closing, the user logging off or the system shutting down. In a deferral
// Ctrl-C and Ctrl-Break only mark the run; a closing console ends the process once this returns, so the handler
// waits (the system gives it a few seconds) until the deferred work has put things right, and then ends the run.
BOOL WINAPI onInterruption(DWORD event) {
    interruptionCame = 1;
    if (deferrals > 0) {
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
            return TRUE;
        }
        while (deferrals > 0) {
            Sleep(10);
        }
    }
    if (pendingSet) {
        DeleteFileW(pendingPath);
    }
    ExitProcess(1);
    return TRUE;
}

void catchInterruptions() {
    SetConsoleCtrlHandler(onInterruption, TRUE);
}

#else

int pendingFolder = -1;
char pendingName[256];

// The signals that end a run when the user interrupts it (Ctrl-C), a program asks it to end, or its terminal goes.
constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: in a deferral marks the run; otherwise removes the pending new file and ends the run with exit
// code 1.
extern "C" void onInterruption(int) {
    interruptionCame = 1;
    if (deferrals > 0) {
        return;
    }
    if (pendingSet) {
        unlinkat(pendingFolder, pendingName, 0);
    }
    _exit(1);
}

void catchInterruptions() {
    struct sigaction action = {};
    action.sa_handler = onInterruption;
    // In a deferral the handler returns: the reads and writes that it came in go on, not failed with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : interruptions) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : interruptions) {
        struct sigaction old = {};
        sigaction(signal, nullptr, &old);
        if (old.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

#endif

} // namespace

bool interrupted() {
    return interruptionCame != 0;
}

InterruptionDeferral::InterruptionDeferral() {
    ++deferrals;
}

InterruptionDeferral::~InterruptionDeferral() {
    --deferrals;
}

#ifdef _WIN32
void setPendingFile(const wchar_t* path) {
    pendingSet = 0;
    const std::size_t length = std::min<std::size_t>(std::wcslen(path), std::size(pendingPath) - 1);
    std::copy(path, path + length, pendingPath);
    pendingPath[length] = L'\0';
    pendingSet = 1;
}
#else
void setPendingFile(int folder, const char* name) {
    pendingSet = 0;
    pendingFolder = folder;
    const std::size_t length = std::min(std::strlen(name), sizeof pendingName - 1);
    std::memcpy(pendingName, name, length);
    pendingName[length] = '\0';
    pendingSet = 1;
}
#endif

void clearPendingFile() {
    pendingSet = 0;
}

void startProgram() {
    catchInterruptions();
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // The character set alone: the numbers that printf writes stay as the C locale writes them.
    std::setlocale(LC_CTYPE, "");
#endif
}

int endProgram(int exitCode, const char* enterPrompt) {
    const int code = outputIntact() && !interrupted() ? exitCode : 1;
#ifndef _WIN32
    (void)enterPrompt;
#else
    // A console that holds this process alone was made for it; one that it shares belongs to a prompt or a script.
    DWORD processes[2];
    DWORD mode = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
        GetConsoleMode(input, &mode)) {
        printLine(enterPrompt);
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

bool outputIntact() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout) && !outputLost;
}

} // namespace platform

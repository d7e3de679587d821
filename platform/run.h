// The run and its console: the start and the end of a program, its wide-character command line on Windows, and its
// messages to standard output in each platform's character set.
#pragma once

#include <cstddef>

namespace platform {

// Readies the process before anything else: a write past a file size limit fails like any other write
// instead of ending the process, a closed pipe fails the writes to it instead of ending the process (SIGPIPE
// ignored: the report is lost, see outputIntact), interruptions are caught (below), and (Linux) the messages take
// the character set of the environment's locale.
void startProgram();

// Ends the run with `exitCode`, or with 1 when its messages did not all reach standard output (see outputIntact)
// or the run was interrupted in a deferral (below).
// When the program's console is its own (on Windows: started by a double click or by a file dropped on it, so that
// its console holds no other process, and neither output nor input is redirected), it first prints `enterPrompt`
// (asking for Enter) and waits for it, so that the messages can be read before the window closes. It never waits
// otherwise, and never on Linux.
int endProgram(int exitCode, const char* enterPrompt);

// --- Interruptions ---------------------------------------------------------------------------------------------
//
// From startProgram on, an interruption (SIGINT, SIGTERM, SIGHUP on Linux, where one that the run was started to
// ignore stays ignored; Ctrl-C, Ctrl-Break and the console closing on Windows) ends the run at once with exit code
// 1, after removing the pending new file, if any: what is written whole (see replace.h) is then either the old file
// or the new one. Work that cannot be undone in one async-signal-safe step (a folder of new files, a folder moved
// aside) runs in a deferral instead: there an interruption only marks the run, the work checks `interrupted` between
// its steps, undoes what it did and returns, and endProgram then ends the run with exit code 1.

// Whether an interruption came (in a deferral; outside one the run has ended with it).
bool interrupted();

// While one lives, interruptions are deferred as above. Deferrals nest.
class InterruptionDeferral {
public:
    InterruptionDeferral();
    ~InterruptionDeferral();
    InterruptionDeferral(const InterruptionDeferral&) = delete;
    InterruptionDeferral& operator=(const InterruptionDeferral&) = delete;
};

// The new file that an interruption outside a deferral removes, from just before it is made until it is moved into
// place or removed: its folder (held open) and name there on Linux, its full path on Windows. The name must be set
// before the file is made, so that no moment goes by with the file there and not known.
#ifdef _WIN32
// The longest path, in UTF-16 units, that Windows' wide-character calls take: a longer one is never a pending file.
inline constexpr std::size_t longestPath = 32767;
void setPendingFile(const wchar_t* path);
#else
void setPendingFile(int folder, const char* name);
#endif
void clearPendingFile();

#ifdef _WIN32
// Runs `program` on the command line that wmain receives in wide characters, so that a file name of any
// characters arrives whole: each argument made UTF-8, the form every path has inside the programs. Gives its exit
// code.
int runWithWideArguments(int argc, wchar_t* argv[], int (*program)(int argc, const char* const argv[]));
#endif

//
// Every message goes to standard output through these. Their texts are Windows-1252 bytes ("\xE3" is the
// a with tilde); the arguments they quote (paths, file names) are in the platform's own form: on Linux the
// bytes as the user gave them, on Windows UTF-8. What the output gets:
// - Linux: the text in UTF-8 when the locale's character set is UTF-8, else its Windows-1252 bytes as they
//   are; the quoted arguments as given, either way.
// - Windows, a console: the whole message through the console's wide-character interface, every letter right.
// - Windows, a file or a pipe: Windows-1252 bytes, the quoted arguments converted as well as they can be.

#if defined(__GNUC__)
#define GFX_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define GFX_PRINTF_FORMAT
#endif

// A formatted message; its own "\n" ends it.
void print(const char* format, ...) GFX_PRINTF_FORMAT;
// A message as a line: a line end follows the text.
void printLine(const char* text);
// A message with no line end.
void printText(const char* text);

// The messages are the run's report, so a report that is lost (standard output on a full disk, a closed pipe)
// is a failure. Whether every message so far has reached standard output, what is buffered written out first.
bool outputIntact();

} // namespace platform

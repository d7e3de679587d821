// End-to-end test helpers: runs of the real programs, what they print and name on the platform they were built
// for, and the graphic files and images that the tests lay out for them.
#pragma once

#include "support.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// The first line of each program, as this build states its version.
inline const std::string descompressorBanner = "Descompressor v" GFX_VERSION "\n";
inline const std::string compressorBanner = "Compressor v" GFX_VERSION "\n";
inline const std::string conversorBanner = "Conversor v" GFX_VERSION "\n";

struct RunResult {
    int exitCode = -1;
    std::string out; // standard output, byte for byte
};

// Where a run's standard output goes: a file, a pipe, or a terminal (a pseudo-terminal; what appears on it is
// kept, line ends as the terminal shows them and its control sequences included). On a terminal the program is
// started as a console program of its own (wine then makes a console for it), or from a command prompt that shares
// its console (wine's cmd; a shell for the native programs); when it asks for Enter at its end, Enter is typed.
enum class Output { File, Pipe, Terminal, TerminalFromAPrompt };

// What a program asks when it waits for Enter before its console closes.
inline const std::string enterPrompt = "Pressione Enter para sair.";

// Runs a program in `dir` with `args`, standard output captured and standard input empty. Programs are
// named as the build gave them (DESCOMPRESSOR_PROGRAM, COMPRESSOR_PROGRAM,
// CONVERSOR_PROGRAM); when E2E_RUNNER is set they
// run under it (an emulator such as wine). They run in the C locale (LC_ALL=C), whatever the machine's is.
// `shell` goes before the command, in the shell that runs it: a limit ("ulimit -f 64;") or variables
// ("NAME=value ", "LC_ALL=C.UTF-8 " for another locale).
RunResult run(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
              const std::string& shell = "", Output output = Output::File);
RunResult runDescompressor(const std::vector<std::string>& args, const std::filesystem::path& dir,
                           const std::string& shell = "", Output output = Output::File);
RunResult runCompressor(const std::vector<std::string>& args, const std::filesystem::path& dir,
                        const std::string& shell = "", Output output = Output::File);
RunResult runConversor(const std::vector<std::string>& args, const std::filesystem::path& dir,
                       const std::string& shell = "", Output output = Output::File);
// The programs' paths, as run takes them.
std::string conversorProgram();
std::string compressorProgram();

// Runs `count` runs of `program` with `args` at once in `dir` (under the runner, as run does), each with its own
// standard output file; gives each one's result when all have ended.
std::vector<RunResult> runAtOnce(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& dir, int count);

// Runs a native program with `args` in `dir` and sends it `signal` (SIGINT, SIGTERM, SIGHUP) `after` microseconds
// after it started, with that signal's default action in place as a shell's foreground job has it. The exit code is
// 128 and the signal's number when the signal ended the run; the signal is not sent when the run ended before.
RunResult runAndSignal(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, int signal, long after);

// Runs a native program with `args` in `dir`, its standard output a pipe that nobody reads any more (its reading end
// closed before the program starts), as in `program | head -1` once head has ended; `out` stays empty.
RunResult runIntoClosedPipe(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& dir);

// This build's own conversor, never under the runner: what the programs under test are compared with.
RunResult runNativeConversor(const std::vector<std::string>& args, const std::filesystem::path& dir);

// The programs are Windows builds run under an emulator: what only Linux gives (symbolic links to /dev/full,
// a preloaded library) cannot be used on them.
bool windowsPrograms();

// The words that hold a run at its first open of a path ending in `name` and then send it `signal` ("INT", "TERM",
// "HUP"): the fault library holds the run and writes its process id to `held`, a file of the test's own, and a
// helper in the background waits for that (20 s at most) before the signal goes. The run itself is ended after 30 s.
std::string interruptedAtOpen(const std::string& signal, const std::filesystem::path& held, const std::string& name);

// The words that make a run fail as the test's fault library says (see fault/fault_shim.cpp): "short-read:NAME",
// "unreadable:NAME", "no-temporary", "fsync", "rename", "rename-from:NAME", "rename-to:NAME", "unremovable:NAME". For
// the native programs only.
std::string withFault(const std::string& fault);

// The words that hold a run in its first flush of a file to the disk and then send it `signal` ("INT", "TERM",
// "HUP"), as a user who interrupts it meets it: the fault library holds the run and writes its process id to `held`,
// a file of the test's own, and a helper in the background waits for that (20 s at most) before the signal goes.
// The run itself is ended after 30 s.
std::string interruptedInFlush(const std::string& signal, const std::filesystem::path& held);

// The text a program prints for `text` written with "\n" line ends: on a platform whose text streams end
// lines with CR LF (E2E_WINDOWS), each "\n" becomes "\r\n". Also what log.txt holds.
std::string textOut(const std::string& text);

// Name of a graphic file as the programs name it, relative to their working folder.
std::string graphicName(int graphic);
// The graphic file itself, inside the folder arquivos of the working folder `dir`, as this machine names it.
std::filesystem::path graphicFile(const std::filesystem::path& dir, int graphic);

// For a test whose fixture only Linux gives (a preloaded library, a FIFO, /dev/full behind a name).
#define SKIP_UNDER_WINDOWS_PROGRAMS()                                                                                  \
    if (::testing_support::windowsPrograms()) {                                                                        \
        GTEST_SKIP() << "a Linux-only fixture";                                                                        \
    }

// The content of grafico_000.bin to grafico_183.bin.
using Graphics = std::vector<Bytes>;

// Writes the graphic files into `dir`/arquivos, made when missing, and reads them back.
void writeGraphics(const std::filesystem::path& dir, const Graphics& graphics);
Graphics readGraphics(const std::filesystem::path& dir);

// An image of `size` bytes of 0xEE (a copier header in front when asked) whose table holds the graphics' lengths as
// unpacked sizes, as the image that the graphics came from holds them, and block address 0xC12345 everywhere.
ImageBuilder tableFor(const Graphics& graphics, bool header = false, std::uint32_t size = 0x400000);

} // namespace testing_support

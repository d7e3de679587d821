// End-to-end test helpers: program runs, their line ends and graphic file names, the files laid out for them.
#include "programs.h"

#include "platform/platform.h"
#include "store/format.h"
#include "workfolder/workfolder.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef E2E_RUNNER
#define E2E_RUNNER ""
#endif
#ifndef E2E_WINDOWS
#define E2E_WINDOWS 0
#endif

namespace testing_support {

namespace {

std::string quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

namespace {

RunResult runUnder(const std::string& runner, const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& dir, const std::string& shell, Output output) {
    const std::filesystem::path outFile = dir.parent_path() / (dir.filename().string() + ".stdout");
    // The C locale unless the shell words name another: the messages come out the same on every machine.
    std::string command = "export LC_ALL=C && " + shell;
    if (!runner.empty()) {
        command += runner + " ";
    }
    if (output == Output::TerminalFromAPrompt) {
        command += E2E_WINDOWS ? "cmd /c " : "sh -c '\"$0\" \"$@\"' ";
    }
    command += quote(program);
    for (const std::string& arg : args) {
        command += " " + quote(arg);
    }
    const std::filesystem::path codeFile = dir.parent_path() / (dir.filename().string() + ".exit");
    std::filesystem::remove(codeFile);
    switch (output) {
    case Output::File:
        command += " </dev/null >" + quote(outFile.string());
        break;
    case Output::Pipe:
        // A pipeline's exit code is its last command's: the program's own is kept in a file.
        command = "{ " + command + " </dev/null; echo $? >" + quote(codeFile.string()) + "; } | cat >" +
                  quote(outFile.string());
        break;
    case Output::Terminal:
    case Output::TerminalFromAPrompt: {
        // script (util-linux) runs the command on a pseudo-terminal of its own, copies what appears there to
        // its standard output and ends with the command's exit code. The terminal is made wide enough for every
        // message line: a console (wine's among them) breaks longer lines where the terminal ends. What script
        // reads goes to the terminal as typed: Enter, once the program has asked for it (or nothing, when the
        // program ends without asking).
        const std::string typed = (dir.parent_path() / (dir.filename().string() + ".typed")).string();
        command = "trap '' PIPE; rm -f " + quote(typed) + "; mkfifo " + quote(typed) + " || exit 1; { script -qec " +
                  quote("stty cols 250 rows 50 && " + command) + " /dev/null <" + quote(typed) + " >" +
                  quote(outFile.string()) + "; echo $? >" + quote(codeFile.string()) + "; } & exec 3>" + quote(typed) +
                  "; while [ ! -e " + quote(codeFile.string()) + " ] && ! grep -q " + quote(enterPrompt) + " " +
                  quote(outFile.string()) +
                  " 2>/dev/null; do sleep 0.1; done; printf '\\r' >&3 2>/dev/null; exec 3>&-; wait; rm -f " +
                  quote(typed);
        break;
    }
    }
    const int status = std::system(("cd " + quote(dir.string()) + " && " + command).c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (output != Output::File) {
        result.exitCode = std::stoi("0" + readText(codeFile));
        std::filesystem::remove(codeFile);
    }
    result.out = readText(outFile);
    std::filesystem::remove(outFile);
    return result;
}

} // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
              const std::string& shell, Output output) {
    return runUnder(E2E_RUNNER, program, args, dir, shell, output);
}

RunResult runDescompressor(const std::vector<std::string>& args, const std::filesystem::path& dir,
                           const std::string& shell, Output output) {
    return run(DESCOMPRESSOR_PROGRAM, args, dir, shell, output);
}

RunResult runCompressor(const std::vector<std::string>& args, const std::filesystem::path& dir,
                        const std::string& shell, Output output) {
    return run(COMPRESSOR_PROGRAM, args, dir, shell, output);
}

RunResult runConversor(const std::vector<std::string>& args, const std::filesystem::path& dir, const std::string& shell,
                       Output output) {
    return run(CONVERSOR_PROGRAM, args, dir, shell, output);
}

std::vector<RunResult> runAtOnce(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& dir, int count) {
    const auto outFile = [&](int i) { return dir.parent_path() / (dir.filename().string() + "." + std::to_string(i)); };
    std::string command = "cd " + quote(dir.string()) + " && export LC_ALL=C && { ";
    for (int i = 0; i < count; ++i) {
        std::string one = std::string(E2E_RUNNER).empty() ? "" : std::string(E2E_RUNNER) + " ";
        one += quote(program);
        for (const std::string& arg : args) {
            one += " " + quote(arg);
        }
        command += "{ " + one + " </dev/null >" + quote(outFile(i).string() + ".out") + "; echo $? >" +
                   quote(outFile(i).string() + ".exit") + "; } & ";
    }
    command += "wait; }";
    (void)std::system(command.c_str());
    std::vector<RunResult> results;
    for (int i = 0; i < count; ++i) {
        RunResult result;
        result.exitCode = std::stoi("0" + readText(outFile(i).string() + ".exit"));
        result.out = readText(outFile(i).string() + ".out");
        std::filesystem::remove(outFile(i).string() + ".exit");
        std::filesystem::remove(outFile(i).string() + ".out");
        results.push_back(result);
    }
    return results;
}

std::string conversorProgram() {
    return CONVERSOR_PROGRAM;
}

std::string compressorProgram() {
    return COMPRESSOR_PROGRAM;
}

namespace {

// Starts a native program with `args` in `dir`, standard input empty and standard output on `out`, in the C locale,
// with `signal`'s default action (a shell's background job would have it ignored); gives its process id.
pid_t start(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir, int out,
            int signal) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // A run that an interruption ends leaves by _exit wherever its helper threads are; the thread sanitizer's runtime
    // would report those that it finds ended and not yet joined as leaks, and change the exit code.
    const char* const options = std::getenv("TSAN_OPTIONS");
    const std::string threadOptions = options ? std::string(options) + ":report_thread_leaks=0" : "";
    const pid_t child = fork();
    if (child == 0) {
        std::signal(signal, SIG_DFL);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || chdir(dir.c_str()) != 0 || dup2(out, 1) < 0 || dup2(in, 0) < 0 ||
            setenv("LC_ALL", "C", 1) != 0) {
            _exit(127);
        }
        if (!threadOptions.empty() && setenv("TSAN_OPTIONS", threadOptions.c_str(), 1) != 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The exit code of a process that ended, as a shell gives it: 128 and the signal's number for one that a signal ended.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

RunResult runAndSignal(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, int signal, long after) {
    const std::filesystem::path outFile = dir.parent_path() / (dir.filename().string() + ".stdout");
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = start(program, args, dir, out, signal);
    close(out);
    // The signal goes once the program is running (the child has become it) and catches it, or, for a program that
    // does not catch it yet, a moment after it started (longer in a sanitizer's build, whose runtime starts first):
    // a signal before that would come before any program could do anything about it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr auto moment = std::chrono::milliseconds(500);
#else
    constexpr auto moment = std::chrono::milliseconds(50);
#endif
    const std::string proc = "/proc/" + std::to_string(child);
    const auto running = [&] {
        std::error_code error;
        return std::filesystem::equivalent(proc + "/exe", program, error);
    };
    const auto catches = [&] {
        const std::string status = readText(proc + "/status");
        const std::size_t at = status.find("SigCgt:");
        return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1) != 0;
    };
    const auto forked = std::chrono::steady_clock::now();
    while (!running() && std::chrono::steady_clock::now() - forked < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const auto started = std::chrono::steady_clock::now();
    while (running() && !catches() && std::chrono::steady_clock::now() - started < moment) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(after));
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, signal);
        waitpid(child, &status, 0);
    }
    RunResult result;
    result.exitCode = exitCodeOf(status);
    result.out = readText(outFile);
    std::filesystem::remove(outFile);
    return result;
}

RunResult runIntoClosedPipe(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& dir) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    close(ends[0]);
    const pid_t child = start(program, args, dir, ends[1], SIGPIPE);
    close(ends[1]);
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.exitCode = exitCodeOf(status);
    return result;
}

RunResult runNativeConversor(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return runUnder("", NATIVE_CONVERSOR_PROGRAM, args, dir, "", Output::File);
}

bool windowsPrograms() {
    return E2E_WINDOWS;
}

std::string withFault(const std::string& fault) {
    // The sanitizers' runtime wants to come first among the libraries; a preloaded one comes before it.
    return "GFX_FAULT=" + quote(fault) + " LD_PRELOAD=" + quote(FAULT_SHIM) +
           " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:verify_asan_link_order=0\" ";
}

std::string interruptedInFlush(const std::string& signal, const std::filesystem::path& held) {
    const std::string waitAndSignal = "{ ( i=0; while [ ! -s " + quote(held.string()) +
                                      " ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done; kill -" + signal +
                                      " $(cat " + quote(held.string()) + ") ) & } && ";
    // An interrupted run ends at once, any helper threads with it: no leak for ThreadSanitizer to report.
    const std::string ended = "TSAN_OPTIONS=\"${TSAN_OPTIONS:-}:report_thread_leaks=0\" ";
    return waitAndSignal + withFault("hold-fsync:" + held.string()) + ended + "timeout 30 ";
}

std::string interruptedAtOpen(const std::string& signal, const std::filesystem::path& held, const std::string& name) {
    const std::string waitAndSignal = "{ ( i=0; while [ ! -s " + quote(held.string()) +
                                      " ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done; kill -" + signal +
                                      " $(cat " + quote(held.string()) + ") ) & } && ";
    const std::string ended = "TSAN_OPTIONS=\"${TSAN_OPTIONS:-}:report_thread_leaks=0\" ";
    return waitAndSignal + "GFX_HELD=" + quote(held.string()) + " " + withFault("hold-open:" + name) + ended +
           "timeout 30 ";
}

std::string textOut(const std::string& text) {
    if (!E2E_WINDOWS) {
        return text;
    }
    std::string crlf;
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

std::string graphicName(int graphic) {
    return std::string(workfolder::graphicsFolder) + (E2E_WINDOWS ? "\\" : "/") + workfolder::graphicFileName(graphic);
}

std::filesystem::path graphicFile(const std::filesystem::path& dir, int graphic) {
    return dir / workfolder::graphicsFolder / workfolder::graphicFileName(graphic);
}

void writeGraphics(const std::filesystem::path& dir, const Graphics& graphics) {
    std::filesystem::create_directories(dir / workfolder::graphicsFolder);
    for (int i = 0; i < store::graphicCount; ++i) {
        writeFile(graphicFile(dir, i), graphics[static_cast<std::size_t>(i)]);
    }
}

Graphics readGraphics(const std::filesystem::path& dir) {
    Graphics graphics;
    for (int i = 0; i < store::graphicCount; ++i) {
        graphics.push_back(readFile(graphicFile(dir, i)));
    }
    return graphics;
}

ImageBuilder tableFor(const Graphics& graphics, bool header, std::uint32_t size) {
    ImageBuilder image(size, header, 0xEE);
    for (int i = 0; i < store::graphicCount; ++i) {
        image.entry(i, 0xC12345, static_cast<std::uint16_t>(graphics[static_cast<std::size_t>(i)].size()));
    }
    return image;
}

} // namespace testing_support

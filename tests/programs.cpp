// End-to-end test helpers: program runs, their line ends and graphic file names.
#include "programs.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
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

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir) {
    const std::filesystem::path outFile = dir.parent_path() / (dir.filename().string() + ".stdout");
    std::string command = "cd " + quote(dir.string()) + " && ";
    if (*E2E_RUNNER) {
        command += std::string(E2E_RUNNER) + " ";
    }
    command += quote(program);
    for (const std::string& arg : args) {
        command += " " + quote(arg);
    }
    command += " </dev/null >" + quote(outFile.string());
    const int status = std::system(command.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readText(outFile);
    std::filesystem::remove(outFile);
    return result;
}

RunResult runDescompressor(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return run(DESCOMPRESSOR_PROGRAM, args, dir);
}

RunResult runCompressor(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return run(COMPRESSOR_PROGRAM, args, dir);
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
    return std::string(platform::graphicsFolder) + (E2E_WINDOWS ? "\\" : "/") + platform::graphicFileName(graphic);
}

std::filesystem::path graphicFile(const std::filesystem::path& dir, int graphic) {
    return dir / platform::graphicsFolder / platform::graphicFileName(graphic);
}

} // namespace testing_support

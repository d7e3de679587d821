// Test helpers: image builder, temporary folders and program runs.
#include "support.h"

#include "store/store.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

ImageBuilder::ImageBuilder(std::uint32_t dataSize, bool withHeader, std::uint8_t fill)
    : header_(withHeader ? store::copierHeaderSize : 0), image_(header_ + dataSize, fill) {}

std::uint32_t ImageBuilder::fileOffset(std::uint32_t address) const {
    return header_ + (address - store::hiRomBase);
}

ImageBuilder& ImageBuilder::put(std::uint32_t address, const Bytes& bytes) {
    const std::uint32_t at = fileOffset(address);
    if (at + bytes.size() > image_.size()) {
        throw std::out_of_range("ImageBuilder::put past the image");
    }
    std::copy(bytes.begin(), bytes.end(), image_.begin() + at);
    return *this;
}

ImageBuilder& ImageBuilder::entry(int graphic, std::uint32_t blockAddress, std::uint16_t unpackedSize) {
    return put(store::entryAddress(graphic),
               {static_cast<std::uint8_t>(blockAddress), static_cast<std::uint8_t>(blockAddress >> 8),
                static_cast<std::uint8_t>(blockAddress >> 16), static_cast<std::uint8_t>(unpackedSize),
                static_cast<std::uint8_t>(unpackedSize >> 8)});
}

void ImageBuilder::save(const std::filesystem::path& file) const {
    writeFile(file, image_);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lzgraficos-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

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
    char name[32];
    std::snprintf(name, sizeof name, E2E_WINDOWS ? "arquivos\\grafico_%03d.bin" : "arquivos/grafico_%03d.bin", graphic);
    return name;
}

std::filesystem::path graphicFile(const std::filesystem::path& dir, int graphic) {
    char name[32];
    std::snprintf(name, sizeof name, "grafico_%03d.bin", graphic);
    return dir / "arquivos" / name;
}

Bytes readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string readText(const std::filesystem::path& file) {
    const Bytes bytes = readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace testing_support

// Test helpers: cartridge images built by the test, a temporary folder, and runs of the real programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A cartridge image laid out by the test: cartridge data of `dataSize` bytes, with a 512-byte copier header in
// front when `withHeader` is set. Addresses are HiROM addresses of the cartridge data.
class ImageBuilder {
public:
    explicit ImageBuilder(std::uint32_t dataSize = 0x400000, bool withHeader = false, std::uint8_t fill = 0x00);

    // Writes bytes at a HiROM address (banks 0xC0-0xFF).
    ImageBuilder& put(std::uint32_t address, const Bytes& bytes);
    // Writes table entry `graphic`: block address and unpacked size.
    ImageBuilder& entry(int graphic, std::uint32_t blockAddress, std::uint16_t unpackedSize);

    std::uint32_t fileOffset(std::uint32_t address) const;
    const Bytes& bytes() const { return image_; }
    void save(const std::filesystem::path& file) const;

private:
    std::uint32_t header_;
    Bytes image_;
};

// A fresh folder under the system's temporary folder, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int exitCode = -1;
    std::string out; // standard output, byte for byte
};

// Runs a program in `dir` with `args`, standard output captured and standard input empty. Programs are
// named as the build gave them (DESCOMPRESSOR_PROGRAM, COMPRESSOR_PROGRAM); when E2E_RUNNER is set they
// run under it (an emulator such as wine).
RunResult run(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir);
RunResult runDescompressor(const std::vector<std::string>& args, const std::filesystem::path& dir);
RunResult runCompressor(const std::vector<std::string>& args, const std::filesystem::path& dir);

// The text a program prints for `text` written with "\n" line ends: on a platform whose text streams end
// lines with CR LF (E2E_WINDOWS), each "\n" becomes "\r\n". Also what log.txt holds.
std::string textOut(const std::string& text);

// Name of a graphic file as the programs name it, relative to their working folder.
std::string graphicName(int graphic);
// The graphic file itself, inside the folder arquivos of the working folder `dir`, as this machine names it.
std::filesystem::path graphicFile(const std::filesystem::path& dir, int graphic);

Bytes readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const Bytes& bytes);
std::string readText(const std::filesystem::path& file);

} // namespace testing_support

// Test support shared by the tests, the benchmarks and the fuzz targets: images built from bytes, temporary
// folders, whole-file reads and writes, and names for parameterised cases.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class Rom;

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A cartridge image laid out by the test: cartridge data of `dataSize` bytes, with a 512-byte copier header in
// front when `withHeader` is set. Addresses are HiROM addresses of the cartridge data.
class ImageBuilder {
public:
    explicit ImageBuilder(std::uint32_t dataSize = 0x400000, bool withHeader = false, std::uint8_t fill = 0x00);

    // Writes bytes at a HiROM address.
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

// Gives `rom` the image of a file holding `file`, as load would, the copier header flag set as asked.
void holdImage(Rom& rom, const Bytes& file, bool header = false);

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

Bytes readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const Bytes& bytes);
std::string readText(const std::filesystem::path& file);
// The names in a folder: what a run, or a replacement, leaves behind.
std::set<std::string> namesIn(const std::filesystem::path& folder);

// A parameterised case's name from its description: its letters and digits, words joined by underscores.
std::string caseName(std::string_view what);

// Parameterised cases are tables of structs that say what they are in `what`: gtest shows each by it. A test
// file brings this in, for its cases, with `using testing_support::PrintTo;` in the cases' namespace.
template <class Case>
requires requires(const Case& c, std::ostream& os) {
    os << c.what;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

} // namespace testing_support

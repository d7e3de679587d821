// Test support: image builder, images held in a Rom, temporary folders, files and case names.
#include "support.h"

#include "rom/image.h"
#include "rom/rom.h"
#include "store/format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

ImageBuilder::ImageBuilder(std::uint32_t dataSize, bool withHeader, std::uint8_t fill)
    : header_(withHeader ? rom::copierHeaderSize : 0), image_(header_ + dataSize, fill) {}

std::uint32_t ImageBuilder::fileOffset(std::uint32_t address) const {
    return header_ + rom::hiRomToOffset(address);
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
    Bytes field(store::entrySize);
    store::putBlockAddress(field.data(), blockAddress);
    store::putUnpackedSize(field.data(), unpackedSize);
    return put(store::entryAddress(graphic), field);
}

void ImageBuilder::save(const std::filesystem::path& file) const {
    writeFile(file, image_);
}

void holdImage(Rom& rom, const Bytes& file, bool header) {
    rom.data = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(file.size(), 1));
    std::copy(file.begin(), file.end(), rom.data.get());
    rom.size = static_cast<std::uint32_t>(file.size());
    rom.header = header ? 1 : 0;
    rom.pos = header ? rom::copierHeaderSize : 0;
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

std::string caseName(std::string_view what) {
    std::string name;
    bool gap = false;
    for (const char c : what) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty()) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

} // namespace testing_support

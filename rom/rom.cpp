// Loading the image, the address forms and the stream reads of Rom.
#include "rom/rom.h"

#include "platform/platform.h"
#include "rom/image.h"
#include "rom/image_file.h"

#include <optional>
#include <span>

void Rom::setPath(const char* path) {
    storePath(romPath, path);
}

int Rom::load(const char* shown) {
    const char* const named = shown != nullptr ? shown : romPath;
    const platform::File file = platform::openFile(romPath, "rb");
    if (!file) {
        platform::print("Erro ao abrir arquivo [%s]\n", named);
        return 1;
    }
    romFile = file.get();
    const int result = readOpenImage(named);
    romFile = nullptr;
    return result;
}

int Rom::readOpenImage(const char* named) {
    // A file whose size cannot be taken, that is too large for a 32-bit size, or that cannot be read to its end
    // is no image we can hold.
    std::unique_ptr<std::uint8_t[]> block;
    std::uint32_t fileSize = 0;
    const rom::ImageRead read = rom::readImage(romFile, false, [&](std::uint32_t length) {
        fileSize = length;
        block = std::make_unique_for_overwrite<std::uint8_t[]>(fileSize);
        return std::span(block.get(), fileSize);
    });
    if (read.outcome != rom::ImageRead::Outcome::Read) {
        platform::print("Erro ao abrir arquivo [%s]\n", named);
        return 1;
    }

    data = std::move(block);
    size = fileSize;
    if (rom::headerBytesOf(size) != 0) {
        header = 1;
    }
    pos = headerBytes();
    return 0;
}

std::uint32_t Rom::headerBytes() const {
    return header ? rom::copierHeaderSize : 0;
}

void Rom::seek(std::uint32_t address, AddressMode mode) {
    const auto bits = static_cast<std::uint32_t>(mode);
    std::uint32_t offset = 0;
    bool namesAByte = true;
    if (bits & static_cast<std::uint32_t>(AddressMode::RomOffset)) {
        offset = address;
    } else if (bits & static_cast<std::uint32_t>(AddressMode::HiRom)) {
        offset = rom::hiRomToOffset(address);
        namesAByte = address >= rom::hiRomMirrorBase;
    } else if (bits & static_cast<std::uint32_t>(AddressMode::LoRom)) {
        offset = (((address & 0xFF0000) - 0x800000) >> 1) + (address & 0xFFFF) - 0x8000;
        namesAByte = address >= 0x808000;
    }
    pos = namesAByte && offset <= outside - headerBytes() ? offset + headerBytes() : outside;
}

std::uint32_t Rom::tell(AddressMode mode) const {
    const auto bits = static_cast<std::uint32_t>(mode);
    const std::uint32_t q = pos - headerBytes();
    if (bits & static_cast<std::uint32_t>(AddressMode::RomOffset)) {
        return q;
    }
    if (bits & static_cast<std::uint32_t>(AddressMode::HiRom)) {
        return 0x800000 | (q & 0x3FFFFF);
    }
    if (bits & static_cast<std::uint32_t>(AddressMode::LoRom)) {
        return ((0x80 + (q >> 15)) << 16) | 0x8000 | (q & 0x7FFF);
    }
    return 0;
}

std::uint8_t Rom::read8() {
    const std::uint8_t value = available() ? data[pos] : 0;
    pos += pos != outside;
    return value;
}

std::uint32_t Rom::read16() {
    const std::uint32_t low = read8();
    return low | static_cast<std::uint32_t>(read8()) << 8;
}

std::uint32_t Rom::read24() {
    const std::uint32_t low = read16();
    return low | static_cast<std::uint32_t>(read8()) << 16;
}

std::uint32_t Rom::loRomToOffset(std::uint32_t address) {
    return ((address & 0x7F0000) >> 1) + (address & 0x7FFF);
}

std::uint32_t Rom::offsetToLoRom(std::uint32_t offset) {
    return (offset & 0x7FFF) + 2 * (offset & 0x7F8000) + 0x8000;
}

std::uint32_t Rom::offsetToHiRom(std::uint32_t offset) {
    return rom::offsetToHiRom(offset);
}

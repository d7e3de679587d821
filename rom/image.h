// Facts of the cartridge image file itself: its copier header and the HiROM address form.
#pragma once

#include <cstdint>

namespace rom {

// Cartridge data comes in whole units of this size.
inline constexpr std::uint32_t copierHeaderUnit = 0x8000;
// Size of the copier header that some image files carry in front of the cartridge data; it belongs to no
// address.
inline constexpr std::uint32_t copierHeaderSize = 512;

// The size is the only test, the header's contents are never looked at: a file of whole units has no copier
// header, one of whole units and 512 bytes has one, and no other size is a cartridge image.
constexpr bool hasCopierHeader(std::uint64_t fileSize) {
    return fileSize % copierHeaderUnit == copierHeaderSize;
}
constexpr bool isImageSize(std::uint64_t fileSize) {
    return fileSize % copierHeaderUnit == 0 || hasCopierHeader(fileSize);
}

// The bytes of the copier header at the start of an image file of `fileSize` bytes: 512 or none.
constexpr std::uint32_t headerBytesOf(std::uint64_t fileSize) {
    return hasCopierHeader(fileSize) ? copierHeaderSize : 0;
}

// HiROM banks 0xC0-0xFF map the cartridge data linearly, 64 KiB a bank: ROM offset = address - 0xC00000.
inline constexpr std::uint32_t hiRomBase = 0xC00000;
// Banks 0x80-0xBF name the same bytes again.
inline constexpr std::uint32_t hiRomMirrorBase = 0x800000;

// The ROM offset of a HiROM address of banks 0x80-0xFF: its low 22 bits. An address below bank 0x80 names no
// byte of the cartridge (the arithmetic gives an offset below 0, wrapped in 32 bits).
constexpr std::uint32_t hiRomToOffset(std::uint32_t address) {
    const std::uint32_t base = address >= hiRomBase ? hiRomBase : hiRomMirrorBase;
    return ((address & 0xFF0000) - base) | (address & 0xFFFF);
}

// The HiROM address of a ROM offset, in banks 0xC0-0xFF; an offset of 4 MiB or more wraps.
constexpr std::uint32_t offsetToHiRom(std::uint32_t offset) {
    return (offset & 0x3FFFFF) + hiRomBase;
}

} // namespace rom

// The checksum of the cartridge's internal header (HiROM): the 16-bit sum of the cartridge data, and its complement.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace rom {

// Where the HiROM internal header keeps them, as ROM offsets, each 16 bits little-endian.
inline constexpr std::uint32_t checksumComplementOffset = 0xFFDC;
inline constexpr std::uint32_t checksumOffset = 0xFFDE;

// The sum of the bytes, mod 65536: eight at a time, the even and the odd bytes of a word added into four 16-bit
// lanes, which are added up before any can carry into the next (128 words of at most 2 * 255 a lane).
inline std::uint16_t byteSum(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t evenBytes = 0x00FF00FF00FF00FF;
    constexpr std::size_t wordsPerFold = 128;
    static_assert(wordsPerFold * 2 * 0xFF <= 0xFFFF);
    std::uint64_t sum = 0;
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        std::uint64_t lanes = 0;
        for (std::size_t k = 0; k < wordsPerFold && bytes.size() - at >= 8; ++k, at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, 8);
            lanes += (word & evenBytes) + (word >> 8 & evenBytes);
        }
        sum += (lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48);
    }
    for (; at < bytes.size(); ++at) {
        sum += bytes[at];
    }
    return static_cast<std::uint16_t>(sum);
}

// The bytes summed as if repeated up to `size`, a power of two at least their count: a cartridge whose size is no
// power of two is read by the console with its last part mirrored, the part after the largest power of two below
// its size repeated (itself so, again) up to the next power of two.
inline std::uint16_t mirroredSum(std::span<const std::uint8_t> bytes, std::size_t size) {
    if (bytes.size() == size) {
        return byteSum(bytes);
    }
    const std::size_t half = size / 2;
    if (bytes.size() <= half) {
        return static_cast<std::uint16_t>(2 * mirroredSum(bytes, half));
    }
    return static_cast<std::uint16_t>(byteSum(bytes.first(half)) + mirroredSum(bytes.subspan(half), half));
}

// The checksum of the cartridge data (copier header not included) as it stands, its own four bytes included.
inline std::uint16_t cartridgeSum(std::span<const std::uint8_t> cartridge) {
    return cartridge.empty() ? 0 : mirroredSum(cartridge, std::bit_ceil(cartridge.size()));
}

inline std::uint16_t read16(std::span<const std::uint8_t> cartridge, std::uint32_t offset) {
    return static_cast<std::uint16_t>(cartridge[offset] | cartridge[offset + 1] << 8);
}

// Whether the header holds a true pair: the complement is the checksum's, and the checksum the cartridge's sum.
inline bool checksumHolds(std::span<const std::uint8_t> cartridge) {
    if (cartridge.size() < checksumOffset + 2) {
        return false;
    }
    const std::uint16_t checksum = read16(cartridge, checksumOffset);
    return read16(cartridge, checksumComplementOffset) == (checksum ^ 0xFFFF) && cartridgeSum(cartridge) == checksum;
}

// Writes the true pair for the cartridge as it stands and gives the checksum. A true pair's four bytes always sum
// to 2 * 0xFF, whatever the checksum, so the sum is taken with any true pair in place.
inline std::uint16_t putChecksum(std::span<std::uint8_t> cartridge) {
    const auto put = [&cartridge](std::uint32_t offset, std::uint16_t value) {
        cartridge[offset] = static_cast<std::uint8_t>(value);
        cartridge[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(checksumOffset, 0x0000);
    put(checksumComplementOffset, 0xFFFF);
    const std::uint16_t checksum = cartridgeSum(cartridge);
    put(checksumOffset, checksum);
    put(checksumComplementOffset, checksum ^ 0xFFFF);
    return checksum;
}

} // namespace rom

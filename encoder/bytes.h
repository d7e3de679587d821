// Loads and comparisons of input bytes, shared by the match finders' linking, walks and scans.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace encoder {

// A byte's value in every byte of a word, by multiplication: unsigned, so that 0xFF times does not overflow.
inline constexpr std::uint64_t everyByte = 0x0101010101010101;

// Eight bytes, the first in the low byte.
inline std::uint64_t loadWord(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The two bytes at `at`, the first in the low half.
inline std::uint32_t pairAt(const std::uint8_t* at) {
    return at[0] | std::uint32_t{at[1]} << 8;
}

// Four bytes as a key to hash, in the processor's order.
inline std::uint32_t quadAt(const std::uint8_t* at) {
    std::uint32_t quad;
    std::memcpy(&quad, at, 4);
    return quad;
}

inline std::uint32_t hashOf(std::uint32_t key, int bits) {
    return (key * 0x9E3779B1u) >> (32 - bits);
}

// How many bytes lead two loaded words alike: differ is their exclusive or, not 0.
inline std::uint32_t leadingAlike(std::uint64_t differ) {
    return static_cast<std::uint32_t>(std::countr_zero(differ)) / 8;
}

// countEqual past its first word.
std::uint32_t countEqualLong(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t a, std::uint32_t b,
                             std::uint32_t count);

// Matching bytes of bytes[a...] and bytes[b...], at most count of them; a < b and b + count <= size. Words are
// compared while eight bytes are left in the input, also past count: reading them is allowed, and the result
// is cut to count. The first word is compared here, inline, as most matches end within it.
inline std::uint32_t countEqual(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t a, std::uint32_t b,
                                std::uint32_t count) {
    if (size - b >= 8) {
        const std::uint64_t differ = loadWord(bytes + a) ^ loadWord(bytes + b);
        if (differ != 0) {
            return std::min(leadingAlike(differ), count);
        }
        if (count <= 8) {
            return count;
        }
    }
    return countEqualLong(bytes, size, a, b, count);
}

} // namespace encoder

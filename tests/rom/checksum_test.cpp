// The header checksum: the 16-bit sum of the cartridge data, mirrored up to a power of two, and its true pair.
#include "rom/checksum.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

using testing_support::Bytes;

namespace {

constexpr std::size_t MiB = 0x100000;

// Bytes of a repeating pattern, so that every part of an image sums differently.
Bytes pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t x = seed;
    for (std::uint8_t& byte : bytes) {
        x = x * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

std::uint32_t sumOf(const Bytes& bytes, std::size_t from, std::size_t to) {
    return std::accumulate(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes.begin() + static_cast<std::ptrdiff_t>(to), std::uint32_t{0});
}

// A cartridge whose size is not a power of two is summed with the part after the largest power of two below its
// size repeated up to the next: written out here for each size.
TEST(CartridgeSum, MirrorsTheLastPartUpToAPowerOfTwo) {
    struct Case {
        const char* what;
        std::size_t size;
        std::uint32_t (*expected)(const Bytes& b);
    };
    for (const Case& c : {
             Case{"4 MiB, a power of two", 4 * MiB, [](const Bytes& b) { return sumOf(b, 0, 4 * MiB); }},
             Case{"3 MiB: 2 MiB, then the last 1 MiB twice", 3 * MiB,
                  [](const Bytes& b) { return sumOf(b, 0, 2 * MiB) + 2 * sumOf(b, 2 * MiB, 3 * MiB); }},
             Case{"2.5 MiB: the last 512 KiB four times", 5 * MiB / 2,
                  [](const Bytes& b) { return sumOf(b, 0, 2 * MiB) + 4 * sumOf(b, 2 * MiB, 5 * MiB / 2); }},
             Case{"3.5 MiB: 2 MiB, 1 MiB, then the last 512 KiB twice", 7 * MiB / 2,
                  [](const Bytes& b) {
                      return sumOf(b, 0, 2 * MiB) + sumOf(b, 2 * MiB, 3 * MiB) + 2 * sumOf(b, 3 * MiB, 7 * MiB / 2);
                  }},
             Case{"1.5 MiB + 32 KiB", 3 * MiB / 2 + 0x8000,
                  [](const Bytes& b) {
                      return sumOf(b, 0, MiB) + sumOf(b, MiB, 3 * MiB / 2) + 16 * sumOf(b, 3 * MiB / 2, b.size());
                  }},
         }) {
        SCOPED_TRACE(c.what);
        const Bytes cartridge = pattern(c.size, static_cast<std::uint32_t>(c.size));
        EXPECT_EQ(rom::cartridgeSum(cartridge), static_cast<std::uint16_t>(c.expected(cartridge)));
    }
}

// The sum of any run of bytes, from any start and of any length (words and the bytes left after them), mod 65536.
TEST(ByteSum, IsTheSumOfEveryByte) {
    const Bytes bytes = pattern(70000, 3);
    for (const std::size_t from : {0u, 1u, 3u, 7u}) {
        for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 69990u}) {
            EXPECT_EQ(rom::byteSum(std::span(bytes).subspan(from, count)),
                      static_cast<std::uint16_t>(sumOf(bytes, from, from + count)))
                << from << " " << count;
        }
    }
    EXPECT_EQ(rom::byteSum(Bytes(65536, 0xFF)), static_cast<std::uint16_t>(65536u * 0xFF));
}

// putChecksum writes a pair that holds, whatever stood there; changing any byte makes it fail.
TEST(Checksum, PutPairHoldsAndAnyChangeBreaksIt) {
    for (const std::size_t size : {4 * MiB, 3 * MiB, MiB + 0x8000}) {
        SCOPED_TRACE(size);
        Bytes cartridge = pattern(size, 7);
        EXPECT_FALSE(rom::checksumHolds(cartridge));
        const std::uint16_t checksum = rom::putChecksum(cartridge);
        EXPECT_TRUE(rom::checksumHolds(cartridge));
        EXPECT_EQ(cartridge[0xFFDE] | cartridge[0xFFDF] << 8, checksum);
        EXPECT_EQ(cartridge[0xFFDC] | cartridge[0xFFDD] << 8, checksum ^ 0xFFFF);
        EXPECT_EQ(rom::cartridgeSum(cartridge), checksum);

        Bytes changed = cartridge;
        changed[size - 1] ^= 0x10;
        EXPECT_FALSE(rom::checksumHolds(changed)) << "a byte of the data";
        changed = cartridge;
        changed[0xFFDC] ^= 0x01;
        EXPECT_FALSE(rom::checksumHolds(changed)) << "a complement that does not match";
    }
    // Too small to hold the header: no checksum holds.
    EXPECT_FALSE(rom::checksumHolds(Bytes(0xFFDF)));
}

} // namespace

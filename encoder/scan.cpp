// The kinds of lanes that the window's scans compare with, each with its scans (scan.inc), and which of them this
// processor offers.
#include "encoder/scan.h"

#include "encoder/bytes.h"
#include "encoder/tables.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace encoder {
namespace {

// One lane: the scans at an input's first positions, where a wider group would read before the input.
struct One {
    static constexpr std::uint32_t width = 1;
    static constexpr std::uint64_t all = 1;
    using Vector = std::uint8_t;
    static Vector broadcast(std::uint8_t byte) { return byte; }
    static std::uint64_t equalWhere(std::uint64_t m, const std::uint8_t* at, Vector v) { return at[0] == v ? m : 0; }
    static std::uint64_t aboveWhere(std::uint64_t m, const std::uint8_t* at, Vector v) { return at[0] > v ? m : 0; }
};

namespace word {
// Eight lanes in a 64-bit word, for any processor.
struct Lanes {
    static constexpr std::uint32_t width = 8;
    static constexpr std::uint64_t all = 0xFF;
    using Vector = std::uint64_t;
    static Vector broadcast(std::uint8_t byte) { return everyByte * byte; }
    // Bit 7 of byte i of x, moved to bit i.
    static std::uint64_t gather(std::uint64_t x) { return (x >> 7 & 0x0101010101010101) * 0x0102040810204080 >> 56; }
    static std::uint64_t equalWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
        const std::uint64_t x = loadWord(at) ^ v;
        // Bit 7 is left set in the bytes of x that are zero.
        return m & gather(~(((x & low7) + low7) | x | low7));
    }
    static std::uint64_t aboveWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        // For bytes below 128 (bit 7 cleared first: lanes not in m may hold any byte), adding 127 - v's byte sets
        // bit 7 where a byte is above it, and carries nothing into the next byte.
        return m & gather((loadWord(at) & 0x7F7F7F7F7F7F7F7F) + (0x7F7F7F7F7F7F7F7F - v));
    }
};
#include "encoder/scan.inc"
} // namespace word

#if defined(__x86_64__)
namespace sse2 {
// Sixteen lanes in an SSE2 register, which every x86-64 processor has.
struct Lanes {
    static constexpr std::uint32_t width = 16;
    static constexpr std::uint64_t all = 0xFFFF;
    using Vector = __m128i;
    static Vector broadcast(std::uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    static __m128i load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    static std::uint64_t equalWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        return m & static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(at), v)));
    }
    static std::uint64_t aboveWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        return m & static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(load(at), v)));
    }
};
#include "encoder/scan.inc"
} // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
// 32 lanes in an AVX2 register.
struct Lanes {
    static constexpr std::uint32_t width = 32;
    static constexpr std::uint64_t all = 0xFFFFFFFF;
    using Vector = __m256i;
    static Vector broadcast(std::uint8_t byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    static __m256i load(const std::uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
    static std::uint64_t equalWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        return m & static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load(at), v)));
    }
    static std::uint64_t aboveWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        return m & static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(load(at), v)));
    }
};
#include "encoder/scan.inc"
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif
namespace avx512 {
// 64 lanes in an AVX-512 register, compared into mask registers.
struct Lanes {
    static constexpr std::uint32_t width = 64;
    static constexpr std::uint64_t all = ~std::uint64_t{0};
    using Vector = __m512i;
    static Vector broadcast(std::uint8_t byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
    static std::uint64_t equalWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        return _mm512_mask_cmpeq_epi8_mask(m, _mm512_loadu_si512(at), v);
    }
    static std::uint64_t aboveWhere(std::uint64_t m, const std::uint8_t* at, Vector v) {
        return _mm512_mask_cmpgt_epu8_mask(m, _mm512_loadu_si512(at), v);
    }
};
#include "encoder/scan.inc"
} // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
static_assert(avx512::Lanes::width == SearchTables::widestGroup, "the margins of the ring of lengths take a group");
#endif

} // namespace

bool offered(Lanes lanes) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (lanes) {
    case Lanes::word:
    case Lanes::sse2:
        return true;
    case Lanes::avx2:
        return __builtin_cpu_supports("avx2");
    case Lanes::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }
    return false;
#else
    return lanes == Lanes::word;
#endif
}

Lanes widestLanes() {
    static const Lanes chosen = [] {
        for (const Lanes lanes : {Lanes::avx512, Lanes::avx2, Lanes::sse2}) {
            if (offered(lanes)) {
                return lanes;
            }
        }
        return Lanes::word;
    }();
    return chosen;
}

const Scans& scansFor([[maybe_unused]] Lanes lanes) {
#if defined(__x86_64__)
    switch (lanes) {
    case Lanes::word:
        break;
    case Lanes::sse2:
        return sse2::scans;
    case Lanes::avx2:
        return avx2::scans;
    case Lanes::avx512:
        return avx512::scans;
    }
#endif
    return word::scans;
}

} // namespace encoder

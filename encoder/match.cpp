// MatchFinder: the linking of positions as the search moves on, the walks of match.h, and the groups of lanes
// that the search at run positions compares with.
#include "encoder/match.h"

#include "encoder/writer.h"

#include "store/store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace encoder {

// A search over the window's positions from lo (its first offset) at p. At a run position, the run's length r from
// p (up to limit), and `lengths`, where lengths[s - lo] is min(R, 64) for each run position s from lo to p - 1.
// The slots of other offsets, from lo - 63 on, may be read too; they hold other offsets' lengths or none, and the
// byte tests keep them out. A search at a pair position uses neither.
struct Query {
    const std::uint8_t* in;
    std::uint32_t size;
    std::uint32_t p;
    std::uint32_t limit; // min(63, size - p): no candidate matches more
    std::uint32_t r;
    std::uint32_t lo;
    const std::uint8_t* lengths;
};

// The scans of the window for one kind of lane group (scan.inc), which a MatchFinder picks once.
struct Scans {
    Match (*longestRun)(const Query& q, std::uint32_t hi, std::uint32_t k);
    Match (*longerThanRun)(const Query& q, std::uint32_t hi, std::uint32_t best);
    Match (*longerInWindow)(const Query& q, std::uint32_t hi, std::uint32_t best);
};

namespace {

static_assert(store::window == 1023 && store::maxMatch == 63 && store::minMatch == 2,
              "match.h's account and table sizes are made for this window and these lengths");

// A byte's value in every byte of a word, by multiplication: unsigned, so that 0xFF times does not overflow.
constexpr std::uint64_t everyByte = 0x0101010101010101;

// How many candidates of a run position's second step the chain gives before the scan takes over.
constexpr std::uint32_t chainLimit = 8;
// How many entries of the four-byte chain the longest-length query walks before the scan takes over.
constexpr std::uint32_t quadChainLimit = 16;

// Run lengths of 8 offsets in a row, min(64, d), min(64, d - 1), ..., min(64, d - 7), are the 8 bytes from
// 71 - d (2 <= d <= 71): min(64, 71 - i) at i, and 0 from 71 on, where d - i is below 1.
constexpr std::array<std::uint8_t, 80> descending = [] {
    std::array<std::uint8_t, 80> bytes{};
    for (std::uint32_t i = 0; i < 71; ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::min(64u, 71 - i));
    }
    return bytes;
}();

// Matching bytes of bytes[a...] and bytes[b...] from the eighth on, at most count of them, as countEqual.
[[gnu::noinline]] std::uint32_t countEqualLong(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t a,
                                               std::uint32_t b, std::uint32_t count);

// Matching bytes of bytes[a...] and bytes[b...], at most count of them; a < b and b + count <= size. Words are
// compared while eight bytes are left in the input, also past count: reading them is allowed, and the result
// is cut to count. The first word is compared here, inline, as most matches end within it.
inline std::uint32_t countEqual(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t a, std::uint32_t b,
                                std::uint32_t count) {
    if (size - b >= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, bytes + a, 8);
        std::memcpy(&y, bytes + b, 8);
        if (x != y) {
            const std::uint64_t differ = x ^ y;
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
            return std::min(static_cast<std::uint32_t>(bit / 8), count);
        }
        if (count <= 8) {
            return count;
        }
    }
    return countEqualLong(bytes, size, a, b, count);
}

std::uint32_t countEqualLong(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t a, std::uint32_t b,
                             std::uint32_t count) {
    std::uint32_t n = 0;
    while (n < count) {
        if (size - b - n < 8) {
            while (n < count && bytes[a + n] == bytes[b + n]) {
                ++n;
            }
            return n;
        }
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, bytes + a + n, 8);
        std::memcpy(&y, bytes + b + n, 8);
        if (x != y) {
            const std::uint64_t differ = x ^ y;
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
            return std::min(n + static_cast<std::uint32_t>(bit / 8), count);
        }
        n += 8;
    }
    return count;
}

std::uint32_t hash(std::uint32_t key, int bits) {
    return (key * 0x9E3779B1u) >> (32 - bits);
}

std::uint32_t quadAt(const std::uint8_t* at) {
    std::uint32_t quad;
    std::memcpy(&quad, at, 4);
    return quad;
}

// The two bytes at `at`, the first in the low half.
std::uint32_t pairAt(const std::uint8_t* at) {
    std::uint16_t pair;
    std::memcpy(&pair, at, 2);
    if constexpr (std::endian::native == std::endian::big) {
        pair = static_cast<std::uint16_t>(pair >> 8 | pair << 8);
    }
    return pair;
}

std::uint64_t loadWord(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// One lane: the search at an input's first positions, where a wider group would read before the input.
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

MatchFinder::MatchFinder([[maybe_unused]] Lanes lanes)
    : tables(std::make_unique_for_overwrite<Tables>()), scans_(&word::scans) {
#if defined(__x86_64__)
    switch (lanes) {
    case Lanes::word:
        break;
    case Lanes::sse2:
        scans_ = &sse2::scans;
        break;
    case Lanes::avx2:
        scans_ = &avx2::scans;
        break;
    case Lanes::avx512:
        scans_ = &avx512::scans;
        break;
    }
#endif
    reset();
}

void MatchFinder::reset() {
    Tables& t = *tables;
    t.pairHead.fill(0);
    t.quadHead.fill(0);
    // Never read before written but where a group's lanes are masked off: defined all the same.
    t.lengths.fill(0);
    nextBase = 1;
}

void MatchFinder::start(std::span<const std::uint8_t> input) {
    if (input.size() > UINT32_MAX - nextBase) {
        reset();
    }
    bytes = input.data();
    size = static_cast<std::uint32_t>(input.size());
    base = nextBase;
    nextBase = base + size;
    linked = 0;
    quadsLinked = 0;
}

void MatchFinder::skipPositionsForTesting(std::uint32_t positions) {
    nextBase += std::min(positions, UINT32_MAX - nextBase);
}

// Eight run lengths into both copies of the ring of lengths, from the slot of offset `at` (lengths points past
// the front margin). Eight slots from one near the ring's end pass into the second copy, so the first copy of the
// slots after the end is written from before its start too.
void MatchFinder::putLengths(std::uint8_t* lengths, std::uint32_t at, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    const std::uint32_t slot = at & (lengthsRing - 1);
    std::memcpy(lengths + slot, &word, 8);
    std::memcpy(lengths + lengthsRing + slot, &word, 8);
    if (slot + 8 > lengthsRing) {
        std::memcpy(lengths + slot - lengthsRing, &word, 8);
    }
}

// The run of q's byte from q (bytes[q] = bytes[q + 1]), linked whole, or as far as a window of any later
// search allows: up to offset p + 1016, whose lengths and the bytes written past them take slots in the ring of
// lengths that no window from p on holds. Its positions get their run lengths min(R, 64), measured up to 64
// further, and the last of its pair positions linked becomes its pair's head. Gives the next offset to link:
// the run's last position, or where the linking stopped.
std::uint32_t MatchFinder::linkRun(std::uint32_t q, std::uint32_t p) {
    const std::uint8_t* const in = bytes;
    const std::uint32_t n = size;
    const std::uint8_t value = in[q];
    const std::uint64_t pattern = everyByte * value;
    const std::uint32_t cap = p + 1016;
    // The run ends at e, or goes on past e = horizon.
    const std::uint32_t horizon = std::min(n, cap + 64);
    std::uint32_t e = q + 2;
    bool ended = false;
    // Past a first eight bytes, 32 at a time while they lie before the horizon; then 8, then one.
    if (e + 8 <= horizon && loadWord(in + e) == pattern) {
        e += 8;
        while (e + 32 <= horizon) {
            std::uint64_t w[4];
            std::memcpy(w, in + e, 32);
            if (((w[0] ^ pattern) | (w[1] ^ pattern) | (w[2] ^ pattern) | (w[3] ^ pattern)) != 0) {
                break;
            }
            e += 32;
        }
    }
    while (!ended && e < horizon) {
        if (n - e < 8) {
            while (e < n && in[e] == value) {
                ++e;
            }
            ended = true;
            break;
        }
        const std::uint64_t differ = loadWord(in + e) ^ pattern;
        if (differ != 0) {
            e += static_cast<std::uint32_t>(std::countr_zero(differ)) / 8;
            ended = true;
        } else {
            e += 8;
        }
    }
    // Offsets up to e - 2 are the run's pair positions. If the run goes on past e, those below cap all lie 64 or
    // more before its end.
    const std::uint32_t end = std::min(e - 1, cap);
    const std::uint32_t known = ended || e >= n ? e : e + 64;
    std::uint8_t* const lengths = tables->lengths.data() + lengthsFront;
    // Eight lengths at a time: all 64 while d = known - x is 71 or more; else from `descending`, d, d - 1, ...,
    // d - 7 (for the offsets below e - 1 at least 2), those above 64 made 64. The bytes for offsets from end on
    // are of no use, and are written again before they are read.
    std::uint32_t x = q;
    // A long stretch of 64s, up to the ring's end, at once.
    if (known - x >= 71 + 64 && (x & (lengthsRing - 1)) + 64 <= lengthsRing) {
        const std::uint32_t slot = x & (lengthsRing - 1);
        const std::uint32_t count = std::min({known - 71 - x, end - x, lengthsRing - slot}) & ~std::uint32_t{7};
        std::memset(lengths + slot, 64, count);
        std::memset(lengths + lengthsRing + slot, 64, count);
        x += count;
    }
    for (; x < end && known - x >= 71; x += 8) {
        putLengths(lengths, x, 0x4040404040404040);
    }
    for (; x < end; x += 8) {
        putLengths(lengths, x, loadWord(descending.data() + 71 - (known - x)));
    }
    tables->pairHead[value * 0x0101u] = base + end - 1;
    return end;
}

// Links the offsets from `linked` up to p. A pair position goes at the head of its pair's chain and, when the
// input has its four bytes, of their hash's chain; runs that end within 16 bytes get their lengths here, longer
// ones and those near the input's end in linkRun.
template <bool quads> [[gnu::always_inline]] inline void MatchFinder::link(std::uint32_t p) {
    std::uint32_t q = linked;
    if (q >= p) {
        return;
    }
    Tables& t = *tables;
    std::uint8_t* const lengths = t.lengths.data() + lengthsFront;
    const std::uint8_t* const in = bytes;
    const std::uint32_t first = base;
    const std::uint32_t lastQuad = size - 3;
    do {
        const std::uint32_t pair = pairAt(in + q);
        if (in[q] != in[q + 1]) [[likely]] {
            const std::uint32_t at = first + q;
            t.pairPrev[at & (ringSize - 1)] = t.pairHead[pair];
            t.pairHead[pair] = at;
            if constexpr (quads) {
                if (q < lastQuad) [[likely]] {
                    const std::uint32_t h = hash(quadAt(in + q), quadHashBits);
                    t.quadPrev[at & (quadRing - 1)] = t.quadHead[h];
                    t.quadHead[h] = at;
                }
            }
            ++q;
            continue;
        }
        // A run of two bytes (q + 2 < size, as q < p <= size - 2).
        if (in[q + 2] != in[q]) {
            lengths[q & (lengthsRing - 1)] = 2;
            lengths[lengthsRing + (q & (lengthsRing - 1))] = 2;
            t.pairHead[pair] = first + q;
            ++q;
            continue;
        }
        // Most runs of graphics end within 16 bytes: two words measure them, and their lengths, all below 16,
        // take one or two words, d, d - 1, ..., d - 7 for d = R - x from x = q (and q + 8 when the run passes
        // q + 9), as in linkRun: the bytes past the run's pair positions are written again before they are
        // read. Such a run ends well before p + 1016.
        if (size - q >= 16) {
            const std::uint64_t pattern = everyByte * in[q];
            const std::uint64_t head = loadWord(in + q) ^ pattern;
            const std::uint64_t tail = loadWord(in + q + 8) ^ pattern;
            if ((head | tail) != 0) {
                const auto length =
                    static_cast<std::uint32_t>(head != 0 ? std::countr_zero(head) / 8 : 8 + std::countr_zero(tail) / 8);
                putLengths(lengths, q, everyByte * length - 0x0706050403020100);
                if (length > 9) {
                    putLengths(lengths, q + 8, everyByte * (length - 8) - 0x0706050403020100);
                }
                t.pairHead[pair] = first + q + length - 2;
                q += length - 1;
                continue;
            }
        }
        q = linkRun(q, p);
    } while (q < p);
    linked = q;
}

// Links the four-byte keys of the positions from quadsLinked up to p + quadsAhead (those that have four bytes),
// for the longest-length query: run positions too, whose entries its measuring turns away.
[[gnu::always_inline]] inline void MatchFinder::linkQuadsAhead(std::uint32_t p) {
    if (size < 4) {
        return;
    }
    const std::uint32_t end = std::min(p + quadsAhead, size - 3);
    Tables& t = *tables;
    const std::uint8_t* const in = bytes;
    for (std::uint32_t q = quadsLinked; q < end; ++q) {
        const std::uint32_t at = base + q;
        const std::uint32_t h = hash(quadAt(in + q), quadHashBits);
        t.quadPrev[at & (quadRing - 1)] = t.quadHead[h];
        t.quadHead[h] = at;
    }
    quadsLinked = std::max(quadsLinked, end);
}

Match MatchFinder::find(std::uint32_t p) {
    return findAt(p);
}

void MatchFinder::greedyItems(BlockWriter& writer) {
    writer.literal(bytes[0]);
    for (std::uint32_t p = 1; p < size;) {
        const Match match = findAt(p);
        if (match.length > 0) {
            writer.reference(match.length, match.distance);
            p += match.length;
        } else {
            writer.literal(bytes[p]);
            p += 1;
        }
    }
}

[[gnu::always_inline]] inline Match MatchFinder::findAt(std::uint32_t p) {
    assert(quadsLinked == 0 && "one input is asked through find or through longest, not both");
    // As p + 1 >= size, without the wrap of p + 1 for the largest p.
    if (p >= size || size - p < 2) {
        return {};
    }
    link<true>(p);
    const std::uint8_t* const in = bytes;
    const std::uint32_t windowStart = p > store::window ? base + p - store::window : base;
    const std::uint32_t pair = pairAt(in + p);
    if ((pair & 0xFF) != pair >> 8) {
        const std::uint32_t nearest = tables->pairHead[pair];
        return nearest >= windowStart ? findAfterPair(p, windowStart, nearest) : Match{};
    }
    // In a run that began before p, p - 1 is the nearest candidate; else the head of p's pair, p's own run not
    // being linked yet.
    const std::uint32_t nearest = in[p - 1] == in[p] ? base + p - 1 : tables->pairHead[pair];
    return nearest >= windowStart ? findInRun<false>(p, windowStart, nearest, {}) : Match{};
}

Match MatchFinder::longest(std::uint32_t p, Match before) {
    return longestAt(p, before);
}

void MatchFinder::longestEverywhere(std::span<std::uint8_t> lengths, std::span<std::uint16_t> distances) {
    Match before;
    for (std::uint32_t p = 1; p < size; ++p) {
        before = longestAt(p, before);
        lengths[p] = static_cast<std::uint8_t>(before.length);
        distances[p] = static_cast<std::uint16_t>(before.distance);
    }
}

[[gnu::always_inline]] inline Match MatchFinder::longestAt(std::uint32_t p, Match before) {
    if (p >= size || size - p < 2) {
        return {};
    }
    assert((linked == 0 || quadsLinked > 0 || size < 4) && "one input is asked through find or through longest");
    const std::uint8_t* const in = bytes;
    const std::uint32_t limit = std::min(store::maxMatch, size - p);
    // The match at p - 1 at p. It ended at a byte that differs, and so ends there again, unless it reached the
    // most that p - 1 allowed: 63 bytes (then one byte more decides whether it still has 63) or the input's end.
    Match floor{};
    if (before.length >= 3) {
        floor = {before.length - 1, before.distance};
        if (before.length == store::maxMatch && limit == store::maxMatch &&
            in[p + store::maxMatch - 1] == in[p + store::maxMatch - 1 - before.distance]) {
            return before;
        }
        if (floor.length == limit) {
            return floor;
        }
    }
    // The positions that a floor settles link nothing: the next search that needs the tables links them all.
    link<false>(p);
    linkQuadsAhead(p);
    const std::uint32_t windowStart = p > store::window ? base + p - store::window : base;
    // Above a floor of 3 or more, along the four-byte chain at p + j, the last pair position up to the floor's
    // end less 3 (match.h, "The longest length"); its four bytes end before p + floor, inside the input.
    if (floor.length >= 3) {
        std::uint32_t j = floor.length - 3;
        while (j > 0 && in[p + j] == in[p + j + 1]) {
            --j;
        }
        if (in[p + j] != in[p + j + 1]) {
            const Match longer = longerThan(p, windowStart, limit, floor.length, j);
            return longer.length > 0 ? longer : floor;
        }
    }
    const std::uint32_t pair = pairAt(in + p);
    if ((pair & 0xFF) != pair >> 8) {
        return tables->pairHead[pair] >= windowStart ? longestAfterPair(p, windowStart, limit) : Match{};
    }
    const std::uint32_t nearest = in[p - 1] == in[p] ? base + p - 1 : tables->pairHead[pair];
    return nearest >= windowStart ? findInRun<true>(p, windowStart, nearest, floor) : Match{};
}

// A match at p longer than `best` (3 or more), the longest, or length 0 if none is: every candidate that has
// one has the four bytes at p + j, a pair position (j <= best - 3), at s + j, on their chain after p + j
// (match.h, "The longest length"). The chain is walked, each entry tested on the eight bytes that end at best
// first, and when it is long the rest of the window is scanned, from its start up to the last entry reached.
Match MatchFinder::longerThan(std::uint32_t p, std::uint32_t windowStart, std::uint32_t limit, std::uint32_t best,
                              std::uint32_t j) {
    const Tables& t = *tables;
    const std::uint8_t* const in = bytes;
    const std::uint32_t n = size;
    const std::uint32_t first = base;
    const std::uint32_t lo = windowStart - first;
    const std::uint32_t floor = best;
    std::uint32_t bestAt = none;
    // p + j is linked ahead, and the chain goes on from it to the farther positions, those below p + j.
    std::uint32_t s = t.quadPrev[(first + p + j) & (quadRing - 1)];
    for (std::uint32_t count = 0; s >= windowStart + j && count < quadChainLimit; ++count) {
        const std::uint32_t q = s - first - j;
        if (best < 7 || loadWord(in + q + best - 7) == loadWord(in + p + best - 7)) {
            const std::uint32_t m = countEqual(in, n, q, p, limit);
            if (m > best) {
                best = m;
                bestAt = q;
                if (m == limit) {
                    return {best, p - bestAt};
                }
            }
        }
        s = t.quadPrev[s & (quadRing - 1)];
    }
    if (s >= windowStart + j) {
        const Match far = scans_->longerInWindow(Query{in, n, p, limit, 0, lo, nullptr}, s - first - j + 1, best);
        if (far.length > best) {
            return far;
        }
    }
    return best > floor ? Match{best, p - bestAt} : Match{};
}

// p is a pair position whose pair's chain has a candidate in the window, and nothing is known of its length.
Match MatchFinder::longestAfterPair(std::uint32_t p, std::uint32_t windowStart, std::uint32_t limit) {
    const Tables& t = *tables;
    const std::uint8_t* const in = bytes;
    const std::uint32_t n = size;
    const std::uint32_t first = base;
    if (p + 4 <= n) {
        if (const Match longer = longerThan(p, windowStart, limit, 3, 0); longer.length > 0) {
            return longer;
        }
    }
    // No candidate matches 4 bytes: the first whose third byte is p's matches 3, and any other 2.
    const std::uint32_t nearest = t.pairHead[pairAt(in + p)];
    if (n - p > 2) {
        for (std::uint32_t s = nearest; s >= windowStart; s = t.pairPrev[s & (ringSize - 1)]) {
            if (in[s - first + 2] == in[p + 2]) {
                return {3, first + p - s};
            }
        }
    }
    return {2, first + p - nearest};
}

// The candidates from s on along `prev`, nearest first, after one that matched `limit` bytes: the farthest of
// them that matches as many, or none. They are gathered first and tried from the farthest, so the first one
// to match ends the search, as in the scan.
std::uint32_t MatchFinder::farthestFull(std::uint32_t s, std::uint32_t windowStart, std::uint32_t p,
                                        std::uint32_t limit) {
    std::uint32_t* const farther = tables->farther.data();
    std::uint32_t count = 0;
    for (; s >= windowStart; s = tables->quadPrev[s & (quadRing - 1)]) {
        farther[count++] = s;
    }
    while (count > 0) {
        s = farther[--count];
        if (countEqual(bytes, size, s - base, p, limit) == limit) {
            return s;
        }
    }
    return none;
}

// The walk along the four-byte chain: the answer when some candidate matches 4 bytes or more, else length 0.
[[gnu::always_inline]] inline Match MatchFinder::findInQuads(std::uint32_t p, std::uint32_t windowStart) {
    const Tables& t = *tables;
    const std::uint8_t* const in = bytes;
    const std::uint32_t n = size;
    const std::uint32_t first = base;
    const std::uint32_t limit = std::min(store::maxMatch, n - p);
    std::uint32_t best = 4;
    std::uint32_t bestAt = none;
    for (std::uint32_t s = t.quadHead[hash(quadAt(in + p), quadHashBits)]; s >= windowStart;
         s = t.quadPrev[s & (quadRing - 1)]) {
        const std::uint32_t q = s - first;
        if (in[q + best - 1] != in[p + best - 1]) {
            continue;
        }
        const std::uint32_t m = countEqual(in, n, q, p, limit);
        if (m >= best) {
            best = m;
            bestAt = s;
            if (m == limit) {
                const std::uint32_t farther = farthestFull(t.quadPrev[s & (quadRing - 1)], windowStart, p, limit);
                bestAt = farther != none ? farther : s;
                break;
            }
        }
    }
    return bestAt != none ? Match{best, first + p - bestAt} : Match{};
}

// p is a pair position whose pair's chain has `s` in the window.
Match MatchFinder::findAfterPair(std::uint32_t p, std::uint32_t windowStart, std::uint32_t s) {
    const Tables& t = *tables;
    const std::uint8_t* const in = bytes;
    const std::uint32_t first = base;
    // A lone candidate is simply measured.
    if (t.pairPrev[s & (ringSize - 1)] < windowStart) {
        const std::uint32_t limit = std::min(store::maxMatch, size - p);
        return {2 + countEqual(in, size, s - first + 2, p + 2, limit - 2), first + p - s};
    }
    if (p + 4 <= size) {
        const Match quad = findInQuads(p, windowStart);
        if (quad.length > 0) {
            return quad;
        }
    }
    // No candidate matches 4 bytes: each matches 2 or 3, as its third byte tells. The update is left to
    // conditional moves rather than a branch that is hard to foretell.
    const std::uint32_t third = size - p > 2 ? in[p + 2] : 256;
    std::uint32_t best = 2;
    std::uint32_t bestAt = s;
    for (; s >= windowStart; s = t.pairPrev[s & (ringSize - 1)]) {
        const std::uint32_t m = in[s - first + 2] == third ? 3 : 2;
        const bool notShorter = m >= best;
        best = notShorter ? m : best;
        bestAt = notShorter ? s : bestAt;
    }
    return {best, first + p - bestAt};
}

// p's pair is a run's; `nearest` is the nearest candidate. The scan's choice or, with anyDistance, a longest
// match longer than `floor` if there is one, else floor (see "The longest length" in match.h).
template <bool anyDistance>
[[gnu::noinline]] Match MatchFinder::findInRun(std::uint32_t p, std::uint32_t windowStart, std::uint32_t nearest,
                                               Match floor) {
    const std::uint8_t* const in = bytes;
    const std::uint32_t limit = std::min(store::maxMatch, size - p);
    const Tables& t = *tables;
    // p's run length, up to limit: from the ring once p is linked, else measured.
    std::uint32_t r = 2;
    if (p < linked) {
        r = std::min(std::uint32_t{t.lengths[lengthsFront + (p & (lengthsRing - 1))]}, limit);
    } else {
        const std::uint64_t pattern = everyByte * in[p];
        while (r + 8 <= limit && loadWord(in + p + r) == pattern) {
            r += 8;
        }
        while (r < limit && in[p + r] == in[p]) {
            ++r;
        }
    }
    const std::uint32_t lo = windowStart - base;
    const Query q{in, size, p, limit, r, lo, t.lengths.data() + lengthsFront + (lo & (lengthsRing - 1))};
    if (r < limit) {
        // Step 2 first: along the chain of the pair that ends p's run, nearest first, each replacing the choice
        // when not shorter (when longer, with anyDistance); then, if the chain goes on, the scan of the farther
        // positions for one as long (longer).
        const std::uint32_t o = r - 1;
        std::uint32_t need = (anyDistance ? std::max(r, floor.length) : r) + 1;
        std::uint32_t best = 0;
        std::uint32_t bestAt = 0;
        std::uint32_t at = t.pairHead[in[p + o] | std::uint32_t{in[p + r]} << 8];
        for (std::uint32_t count = 0; at >= windowStart + o && count < chainLimit; ++count) {
            const std::uint32_t s = at - base - o;
            if (in[s] == in[s + 1] && q.lengths[s - lo] == r && in[s + need - 1] == in[p + need - 1]) {
                const std::uint32_t length = r + 1 + countEqual(in, size, s + r + 1, p + r + 1, limit - r - 1);
                if (length >= need) {
                    best = length;
                    bestAt = s;
                    need = length;
                    if constexpr (anyDistance) {
                        if (length == limit) {
                            return {best, p - bestAt};
                        }
                        need = length + 1;
                    }
                }
            }
            at = t.pairPrev[at & (ringSize - 1)];
        }
        if (at >= windowStart + o) {
            const Match far = scans_->longerThanRun(q, at - base - o + 1, need - 1);
            if (far.length >= need) {
                return far;
            }
        }
        if (best > r) {
            return {best, p - bestAt};
        }
    }
    // Nothing matches more than r: step 1. With anyDistance, a floor of r or more is the answer, and in a run
    // that began before p, p - 1 matches r.
    if constexpr (anyDistance) {
        if (floor.length >= r) {
            return floor;
        }
        if (in[p - 1] == in[p]) {
            return {r, 1};
        }
    }
    return scans_->longestRun(q, nearest - base + 1, r);
}

} // namespace encoder

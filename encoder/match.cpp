// The match finders' out-of-line parts: the tables' making, the linking of long runs, and the run positions' steps.
#include "encoder/match.h"

#include "encoder/bytes.h"
#include "encoder/cursor.h"
#include "encoder/scan.h"
#include "encoder/tables.h"
#include "store/format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace encoder {

namespace {

static_assert(store::window == 1023 && store::maxMatch == 63 && store::minMatch == 2,
              "match.h's account is made for this window and these lengths");

constexpr std::uint32_t ring = SearchTables::lengthsRing;
constexpr std::uint32_t perWord = SearchTables::lengthsPerWord;
constexpr std::uint32_t cap = SearchTables::lengthCap;

// How far ahead of a word of run lengths its run goes on when all eight are capped: from d = known - x on.
constexpr std::uint32_t allCapped = cap + perWord - 1;

// Run lengths of a word of offsets from x, min(cap, d), min(cap, d - 1), ..., min(cap, d - 7) with d the run's
// length from x, are the 8 bytes from allCapped - d: min(cap, allCapped - i) at i, and 0 from allCapped on, where
// d - i is below 1.
constexpr std::array<std::uint8_t, allCapped + perWord> descending = [] {
    std::array<std::uint8_t, allCapped + perWord> bytes{};
    for (std::uint32_t i = 0; i < allCapped; ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::min(cap, allCapped - i));
    }
    return bytes;
}();
static_assert(allCapped - store::minMatch + perWord <= descending.size(), "a run of 2 reads its word inside");

// Stretches of capped lengths at least this long are written at once.
constexpr std::uint32_t longStretch = 64;

} // namespace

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
        const std::uint64_t differ = loadWord(bytes + a + n) ^ loadWord(bytes + b + n);
        if (differ != 0) {
            return std::min(n + leadingAlike(differ), count);
        }
        n += 8;
    }
    return count;
}

SearchTables::SearchTables(Lanes lanes) : tables_(std::make_unique_for_overwrite<Tables>()), scans_(scansFor(lanes)) {
    reset();
}

SearchTables::~SearchTables() = default;

void SearchTables::reset() {
    Tables& t = *tables_;
    t.pairHead.fill(0);
    t.quadHead.fill(0);
    // Never read before written but where a group's lanes are masked off: defined all the same.
    t.lengths.fill(0);
    nextBase_ = 1;
}

std::uint32_t SearchTables::startInput(std::uint32_t size) {
    if (size > UINT32_MAX - nextBase_) {
        reset();
    }
    const std::uint32_t base = nextBase_;
    nextBase_ = base + size;
    return base;
}

void SearchTables::skipPositionsForTesting(std::uint32_t positions) {
    nextBase_ += std::min(positions, UINT32_MAX - nextBase_);
}

Cursor::Cursor(SearchTables& tables, std::span<const std::uint8_t> input)
    : t(*tables.tables_), scans(tables.scans_), in(input.data()), size(static_cast<std::uint32_t>(input.size())),
      base(tables.startInput(size)) {}

// The run of q's byte from q (in[q] = in[q + 1]), linked whole, or up to offset p + runReach. Its positions get
// their run lengths min(R, cap), measured up to cap further, and the last of its pair positions linked becomes
// its pair's head. Gives the next offset to link: the run's last position, or where the linking stopped.
std::uint32_t Cursor::linkRun(std::uint32_t q, std::uint32_t p) {
    const std::uint8_t value = in[q];
    const std::uint64_t pattern = everyByte * value;
    const std::uint32_t reach = p + SearchTables::runReach;
    // The run ends at e, or goes on past e = horizon.
    const std::uint32_t horizon = std::min(size, reach + cap);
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
        if (size - e < 8) {
            while (e < size && in[e] == value) {
                ++e;
            }
            ended = true;
            break;
        }
        const std::uint64_t differ = loadWord(in + e) ^ pattern;
        if (differ != 0) {
            e += leadingAlike(differ);
            ended = true;
        } else {
            e += 8;
        }
    }
    // Offsets up to e - 2 are the run's pair positions. If the run goes on past e, those below reach all lie cap
    // or more before its end.
    const std::uint32_t end = std::min(e - 1, reach);
    const std::uint32_t known = ended || e >= size ? e : e + cap;
    std::uint8_t* const ringOfLengths = lengths();
    // A word of lengths at a time: all capped while d = known - x is allCapped or more; else from `descending`.
    // The bytes for offsets from end on are of no use, and are written again before they are read.
    std::uint32_t x = q;
    // A long stretch of capped lengths, up to the ring's end, at once.
    if (known - x >= allCapped + longStretch && (x & (ring - 1)) + longStretch <= ring) {
        const std::uint32_t slot = x & (ring - 1);
        const std::uint32_t count = std::min({known - allCapped - x, end - x, ring - slot}) & ~(perWord - 1);
        std::memset(ringOfLengths + slot, cap, count);
        std::memset(ringOfLengths + ring + slot, cap, count);
        x += count;
    }
    for (; x < end && known - x >= allCapped; x += perWord) {
        putLengths(ringOfLengths, x, everyByte * cap);
    }
    for (; x < end; x += perWord) {
        putLengths(ringOfLengths, x, loadWord(descending.data() + allCapped - (known - x)));
    }
    t.pairHead[value * 0x0101u] = base + end - 1;
    return end;
}

[[gnu::always_inline]] inline Query Cursor::runQuery(std::uint32_t p, std::uint32_t ws) const {
    const std::uint32_t limit = limitAt(p);
    // p's run length: from the ring once p is linked, else measured.
    std::uint32_t r = 2;
    if (p < linked) {
        r = std::min(std::uint32_t{lengths()[p & (ring - 1)]}, limit);
    } else {
        const std::uint64_t pattern = everyByte * in[p];
        while (r + 8 <= limit && loadWord(in + p + r) == pattern) {
            r += 8;
        }
        while (r < limit && in[p + r] == in[p]) {
            ++r;
        }
    }
    const std::uint32_t lo = ws - base;
    return {in, size, p, limit, r, lo, lengths() + (lo & (ring - 1))};
}

[[gnu::noinline]] Match FarthestFinder::inRun(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest) const {
    const Query q = runQuery(p, ws);
    if (q.r < q.limit) {
        if (const Match longer = alongRunEnds<Farthest>(q, ws, q.r + 1); longer.length > 0) {
            return longer;
        }
    }
    return scans.farthestRun(q, nearest - base + 1);
}

// A longest match longer than `floor` if there is one, else floor if it reaches r. In a run that began before
// p, p - 1 matches r.
[[gnu::noinline]] Match LongestFinder::inRun(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest,
                                             Match floor) const {
    const Query q = runQuery(p, ws);
    if (q.r < q.limit) {
        if (const Match longer = alongRunEnds<Longest>(q, ws, std::max(q.r, floor.length) + 1); longer.length > 0) {
            return longer;
        }
    }
    if (floor.length >= q.r) {
        return floor;
    }
    if (in[p - 1] == in[p]) {
        return {q.r, 1};
    }
    return scans.farthestRun(q, nearest - base + 1);
}

} // namespace encoder

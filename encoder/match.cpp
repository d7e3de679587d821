// MatchFinder: the linking of pair positions and runs as the search moves on, and the walks of match.h.
#include "encoder/match.h"

#include "store/store.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace encoder {

namespace {

static_assert(store::window == 1023 && store::maxMatch == 63 && store::minMatch == 2,
              "match.h's account and table sizes are made for this window and these lengths");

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

} // namespace

MatchFinder::MatchFinder() : tables(std::make_unique_for_overwrite<Tables>()) {
    reset();
}

void MatchFinder::reset() {
    Tables& t = *tables;
    t.pairHead.fill(0);
    t.quadHead.fill(0);
    // Slot i is held by run numbers i, i + 512, ...; i + 1 is none of them, so no link finds it held.
    for (std::uint32_t i = 0; i < runRingSize; ++i) {
        t.runs[i].number = i + 1;
    }
    t.firstRun.fill(none);
    t.lastRun.fill(none);
    t.waiting.fill(none);
    t.keyHead.fill(none);
    runsMade = 0;
    runsLeaving = 0;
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
    runStart = 0;
    runEnd = 0;
}

void MatchFinder::skipPositionsForTesting(std::uint32_t positions) {
    nextBase += std::min(positions, UINT32_MAX - nextBase);
}

// q begins a run: bytes[q] = bytes[q + 1].
std::uint32_t MatchFinder::endOfRun(std::uint32_t q) const {
    return q + 2 + countEqual(bytes, size, q + 1, q + 2, size - q - 2);
}

// The run [q, end) ends before the searched position, with the byte bytes[end] after it.
void MatchFinder::makeRun(std::uint32_t q, std::uint32_t end) {
    Tables& t = *tables;
    Run* const runs = t.runs.data();
    constexpr std::uint32_t mask = runRingSize - 1;
    const std::uint8_t value = bytes[q];
    const std::uint32_t key = value | std::uint32_t{bytes[end]} << 8;
    const std::uint32_t start = base + q;
    const std::uint32_t length = std::min(end - q, store::maxMatch);
    const std::uint32_t number = runsMade++;
    Run& r = runs[number & mask];
    if (number >= runRingSize && number - runRingSize >= runsLeaving) {
        // The run let go here left the window long ago, and no run position since has swept it out: its
        // value's list must not start or end at it.
        const std::uint32_t valueGone = r.key & 0xFF;
        if (t.firstRun[valueGone] == r.number) {
            t.firstRun[valueGone] = r.nextOfValue;
        }
        if (t.lastRun[valueGone] == r.number) {
            t.lastRun[valueGone] = none;
        }
    }
    // The runs that waited for one longer than themselves have it now; the stack ends at a run let go.
    std::uint32_t below = t.waiting[value];
    for (;;) {
        Run& waiting = runs[below & mask];
        if (waiting.number != below) {
            below = none;
            break;
        }
        if (waiting.length >= length) {
            break;
        }
        waiting.nextLonger = number;
        below = waiting.below;
    }
    const std::uint32_t keyHash = hash(key, keyHashBits);
    const std::uint32_t last = t.lastRun[value];
    r = {number, start, start + (end - q), length, key, none, none, below, t.keyHead[keyHash]};
    t.waiting[value] = number;
    t.keyHead[keyHash] = number;
    if (last != none) {
        runs[last & mask].nextOfValue = number;
    } else {
        t.firstRun[value] = number;
    }
    t.lastRun[value] = number;
}

// Links pair position q (bytes[q] differs from bytes[q + 1]) at the head of its pair's chain and, when the
// input has its four bytes, of their hash's chain.
inline void MatchFinder::linkPair(std::uint32_t q) {
    Tables& t = *tables;
    const std::uint8_t* const in = bytes;
    const std::uint32_t at = base + q;
    const std::uint32_t pair = in[q] | std::uint32_t{in[q + 1]} << 8;
    t.pairPrev[at & (ringSize - 1)] = t.pairHead[pair];
    t.pairHead[pair] = at;
    if (q + 4 <= size) {
        const std::uint32_t h = hash(quadAt(in + q), quadHashBits);
        t.quadPrev[at & (ringSize - 1)] = t.quadHead[h];
        t.quadHead[h] = at;
    }
}

// Links the offsets from q (bytes[q] = bytes[q + 1]) up to p: runs whole once p has passed their end, pair
// positions one by one. Gives the new value of `linked`.
std::uint32_t MatchFinder::linkFrom(std::uint32_t q, std::uint32_t p) {
    while (q < p) {
        if (bytes[q] != bytes[q + 1]) {
            linkPair(q);
            ++q;
            continue;
        }
        if (runStart != q || runEnd <= q) {
            runStart = q;
            runEnd = endOfRun(q);
        }
        const std::uint32_t end = runEnd;
        if (end > p) {
            break;
        }
        makeRun(q, end);
        // The run's last position is a pair position.
        q = end - 1;
    }
    return q;
}

Match MatchFinder::find(std::uint32_t p) {
    if (p + 1 >= size) {
        return {};
    }
    // The pair positions up to p, here; a run, and all after it, in linkFrom.
    std::uint32_t q = linked;
    for (; q < p; ++q) {
        if (bytes[q] == bytes[q + 1]) {
            q = linkFrom(q, p);
            break;
        }
        linkPair(q);
    }
    linked = q;
    const std::uint32_t windowStart = p > store::window ? base + p - store::window : base;
    if (bytes[p] == bytes[p + 1]) {
        return findInRun(p, windowStart);
    }
    const std::uint32_t nearest = tables->pairHead[bytes[p] | std::uint32_t{bytes[p + 1]} << 8];
    return nearest >= windowStart ? findAfterPair(p, windowStart, nearest) : Match{};
}

// The candidates from s on along `prev`, nearest first, after one that matched `limit` bytes: the farthest of
// them that matches as many, or none. They are gathered first and tried from the farthest, so the first one
// to match ends the search, as in the scan.
std::uint32_t MatchFinder::farthestFull(const std::array<std::uint32_t, ringSize>& prev, std::uint32_t s,
                                        std::uint32_t windowStart, std::uint32_t p, std::uint32_t limit) {
    std::uint32_t* const farther = tables->farther.data();
    std::uint32_t count = 0;
    for (; s >= windowStart; s = prev[s & (ringSize - 1)]) {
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

// The walk along the four-byte chain: the answer when some candidate matches 4 bytes or more, else length 0.
Match MatchFinder::findInQuads(std::uint32_t p, std::uint32_t windowStart) {
    const Tables& t = *tables;
    const std::uint8_t* const in = bytes;
    const std::uint32_t n = size;
    const std::uint32_t first = base;
    const std::uint32_t limit = std::min(store::maxMatch, n - p);
    std::uint32_t best = 4;
    std::uint32_t bestAt = none;
    for (std::uint32_t s = t.quadHead[hash(quadAt(in + p), quadHashBits)]; s >= windowStart;
         s = t.quadPrev[s & (ringSize - 1)]) {
        const std::uint32_t q = s - first;
        if (in[q + best - 1] != in[p + best - 1]) {
            continue;
        }
        const std::uint32_t m = countEqual(in, n, q, p, limit);
        if (m >= best) {
            best = m;
            bestAt = s;
            if (m == limit) {
                const std::uint32_t farther =
                    farthestFull(t.quadPrev, t.quadPrev[s & (ringSize - 1)], windowStart, p, limit);
                bestAt = farther != none ? farther : s;
                break;
            }
        }
    }
    return bestAt != none ? Match{best, first + p - bestAt} : Match{};
}

Match MatchFinder::findInRun(std::uint32_t p, std::uint32_t windowStart) {
    if (p < runStart || p >= runEnd) {
        runStart = p;
        runEnd = endOfRun(p);
    }
    // Members in locals, as in find().
    Tables& t = *tables;
    const Run* const runs = t.runs.data();
    constexpr std::uint32_t mask = runRingSize - 1;
    const std::uint8_t* const in = bytes;
    const std::uint32_t n = size;
    const std::uint32_t first = base;
    const std::uint32_t start = runStart;
    const std::uint32_t end = runEnd;
    const std::uint32_t at = first + p;
    const std::uint8_t value = in[p];
    const std::uint32_t r = end - p;
    const std::uint32_t k = std::min(r, store::maxMatch);

    // The runs that have left the window are let go in the order they were made, each the first of its value
    // by then: its value's list starts at the next one, or is empty. Runs 512 numbers or more older than the
    // newest were let go already, when the ring gave their slots to new runs.
    const std::uint32_t made = runsMade;
    std::uint32_t leaving = std::max(runsLeaving, made > runRingSize ? made - runRingSize : 0);
    for (; leaving < made && runs[leaving & mask].end - 2 < windowStart; ++leaving) {
        const Run& gone = runs[leaving & mask];
        const std::uint32_t valueGone = gone.key & 0xFF;
        if (t.firstRun[valueGone] == leaving) {
            t.firstRun[valueGone] = gone.nextOfValue;
            if (gone.nextOfValue == none) {
                t.lastRun[valueGone] = none;
            }
        }
    }
    runsLeaving = leaving;

    // Step 2: the first run of the value in the window, then the runs longer than all before them.
    std::uint32_t number = t.firstRun[value];
    std::uint32_t farthest = none;
    std::uint32_t longest = 0;
    std::uint32_t longestAt = 0;
    if (number != none) {
        const Run& oldest = runs[number & mask];
        const std::uint32_t f = std::max(oldest.start, windowStart);
        const std::uint32_t length = std::min(oldest.end - f, store::maxMatch);
        if (length >= k) {
            farthest = f;
        } else {
            longest = length;
            longestAt = f;
            for (number = oldest.nextOfValue; number != none; number = runs[number & mask].nextLonger) {
                const Run& later = runs[number & mask];
                if (later.length >= k) {
                    farthest = later.start;
                    break;
                }
                if (later.length > longest) {
                    longest = later.length;
                    longestAt = later.start;
                }
            }
        }
    }
    // Step 1: the run that p lies in.
    const std::uint32_t inRun = start < p ? std::max(first + start, windowStart) : none;
    const std::uint32_t reaching = farthest != none ? farthest : inRun;
    if (reaching == none) {
        return longest > 0 ? Match{longest, at - longestAt} : Match{};
    }
    if (k == store::maxMatch || end == n) {
        return {k, at - reaching};
    }

    // Step 3: runs of the value followed by the byte after p's run, matched from their last r bytes. Once one
    // matches `limit` bytes, the farther ones are gathered and tried from the farthest.
    const std::uint32_t key = value | std::uint32_t{in[end]} << 8;
    const std::uint32_t limit = std::min(store::maxMatch, n - p);
    const auto candidateAt = [&](const Run& candidate) -> std::uint32_t {
        if (candidate.key != key || candidate.end - std::max(candidate.start, windowStart) < r) {
            return none;
        }
        return candidate.end - r;
    };
    const auto matched = [&](std::uint32_t s) {
        return r + 1 + countEqual(in, n, s - first + r + 1, end + 1, limit - r - 1);
    };
    const auto inWindow = [&](std::uint32_t candidate) {
        return runs[candidate & mask].number == candidate && runs[candidate & mask].end - 2 >= windowStart;
    };
    std::uint32_t best = 0;
    std::uint32_t bestAt = 0;
    for (number = t.keyHead[hash(key, keyHashBits)]; inWindow(number); number = runs[number & mask].prevOfKey) {
        const std::uint32_t s = candidateAt(runs[number & mask]);
        if (s == none) {
            continue;
        }
        const std::uint32_t m = matched(s);
        if (m >= best) {
            best = m;
            bestAt = s;
            if (m == limit) {
                std::uint32_t* const farther = t.farther.data();
                std::uint32_t count = 0;
                for (number = runs[number & mask].prevOfKey; inWindow(number); number = runs[number & mask].prevOfKey) {
                    if (const std::uint32_t s2 = candidateAt(runs[number & mask]); s2 != none) {
                        farther[count++] = s2;
                    }
                }
                while (count > 0) {
                    if (const std::uint32_t s2 = farther[--count]; matched(s2) == limit) {
                        bestAt = s2;
                        break;
                    }
                }
                break;
            }
        }
    }
    return best > 0 ? Match{best, at - bestAt} : Match{k, at - reaching};
}

} // namespace encoder

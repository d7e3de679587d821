// FarthestFinder and LongestFinder: the encoder's back-reference search, over SearchTables that both link positions
// into.
#pragma once

#include "encoder/bytes.h"
#include "encoder/lanes.h"
#include "encoder/scan.h"
#include "store/store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace encoder {

// A back-reference; a length of 0 means that no match of the shortest length or more exists.
struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// The chains and rings that the finders link an input's positions into, made once and kept from one input to
// the next, about 290 KiB whatever the input; and the scans for the lanes they compare with.
class SearchTables {
public:
    // Inputs must be shorter than this: one input's positions and the next base always fit in 32 bits.
    static constexpr std::uint64_t largestInput = std::uint64_t{1} << 31;

    // `lanes` must be offered.
    explicit SearchTables(Lanes lanes = widestLanes());
    ~SearchTables();
    SearchTables(const SearchTables&) = delete;
    SearchTables& operator=(const SearchTables&) = delete;

    // For tests: moves the base on as if inputs of `positions` bytes in all had been searched since the last
    // input began, so that the remaking of the tables near 2^32 is reached without feeding 4 GiB.
    void skipPositionsForTesting(std::uint32_t positions);

    // A chain's ring: a slot is written again only by a position a ring's size later.
    static constexpr std::uint32_t pairRing = std::bit_ceil(store::window + 1);
    static constexpr std::uint32_t pairKeys = 1u << 16;
    // The longest query links four-byte keys up to this many positions past the searched one: the farthest
    // it walks from begins 3 bytes before the end of a floor, which is at most 62 bytes long.
    static constexpr std::uint32_t quadsAhead = store::maxMatch - 3;
    static constexpr std::uint32_t quadRing = std::bit_ceil(store::window + quadsAhead + 1);
    static constexpr int quadHashBits = 12;
    // Run lengths are kept up to one past the longest match, so that a kept length equals r, or passes it,
    // exactly when the run's own does.
    static constexpr std::uint32_t lengthCap = store::maxMatch + 1;
    // Twice the pairs' ring, so that a run can be linked about a window's length ahead of the search.
    static constexpr std::uint32_t lengthsRing = 2 * pairRing;
    // Run lengths are written a word at a time.
    static constexpr std::uint32_t lengthsPerWord = 8;
    // A run is linked up to offsets below p + runReach: the last word then written ends at p + runReach + 6,
    // whose slot is also that of an offset below the window of p.
    static constexpr std::uint32_t runReach = lengthsRing - store::window - (lengthsPerWord - 1);
    // The margins before and after the two copies of the ring of lengths: a group of the widest lanes.
    static constexpr std::uint32_t widestGroup = 64;

    // Each ring larger than the window and the positions that may be linked past the searched one.
    static_assert(pairRing > store::window && std::has_single_bit(pairRing));
    static_assert(quadRing > store::window + quadsAhead && std::has_single_bit(quadRing));
    static_assert(lengthsRing > store::window + runReach && std::has_single_bit(lengthsRing));
    static_assert(runReach + (lengthsPerWord - 2) < lengthsRing - store::window,
                  "the lengths written ahead of the search never land on a slot of its window");
    static_assert(lengthsPerWord - 1 <= widestGroup, "the words that pass the second copy's end fit its margin");

private:
    friend class Cursor;

    struct Tables {
        std::array<std::uint32_t, pairKeys> pairHead;
        std::array<std::uint32_t, pairRing> pairPrev;
        std::array<std::uint32_t, std::size_t{1} << quadHashBits> quadHead;
        std::array<std::uint32_t, quadRing> quadPrev;
        // Run lengths by offset mod lengthsRing, twice over, between margins of a group's width.
        std::array<std::uint8_t, widestGroup + 2 * lengthsRing + widestGroup> lengths;
    };
    static_assert(sizeof(Tables) <= 300 * 1024);

    void reset();
    // The base of a new input of `size` bytes, just past the previous input's positions.
    std::uint32_t startInput(std::uint32_t size);

    std::unique_ptr<Tables> tables_;
    const Scans& scans_;
    std::uint32_t nextBase_ = 1;
};

// How a walk nearest first keeps candidates: a candidate of `need` bytes or more takes the choice's place, and
// `need` becomes its length plus `beyond`.
// The scan's choice: a candidate as long as the choice is farther than it.
struct Farthest {
    static constexpr std::uint32_t beyond = 0;
};
// A longest match at any distance: only a longer candidate takes the choice's place.
struct Longest {
    static constexpr std::uint32_t beyond = 1;
};

template <class Choice> struct Best {
    static constexpr std::uint32_t none = UINT32_MAX;
    // The choice's length once one is kept; before that, what a first candidate must reach less `beyond`.
    std::uint32_t length;
    std::uint32_t offset = none;

    static Best needing(std::uint32_t need) { return {need - Choice::beyond}; }
    std::uint32_t need() const { return length + Choice::beyond; }
    void take(std::uint32_t m, std::uint32_t s) {
        length = m;
        offset = s;
    }
    // As `if (m >= need()) take(m, s)`, for a walk where which it is cannot be foretold.
    void offer(std::uint32_t m, std::uint32_t s) {
        const bool keep = m >= need();
        length = keep ? m : length;
        offset = keep ? s : offset;
    }
    // Whether no candidate of at most `most` bytes can take the choice's place.
    bool settled(std::uint32_t most) const { return need() > most; }
    Match at(std::uint32_t p) const { return offset != none ? Match{length, p - offset} : Match{}; }
};

// One input's place in the tables, and what both finders do there: link its positions and walk the chains.
class Cursor {
public:
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // The window's first position in the tables, and L.
    std::uint32_t windowStart(std::uint32_t p) const { return p > store::window ? base + p - store::window : base; }
    std::uint32_t limitAt(std::uint32_t p) const { return std::min(store::maxMatch, size - p); }
    // The ring of lengths from its first slot.
    std::uint8_t* lengths() const { return t.lengths.data() + SearchTables::widestGroup; }

    // Links the offsets from `linked` up to p: a pair position at the head of its pair's chain and, with
    // `quads` and four bytes in the input, of their hash's chain; a run's positions into the ring of lengths.
    template <bool quads> void link(std::uint32_t p);
    std::uint32_t linkRun(std::uint32_t q, std::uint32_t p);
    static void putLengths(std::uint8_t* lengths, std::uint32_t at, std::uint64_t word);

    // The walks, at a pair position whose pair's chain has `nearest` in the window.
    Match only(std::uint32_t p, std::uint32_t s) const;
    template <class Choice>
    Match afterPair(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest, std::uint32_t quads) const;
    template <class Choice>
    Match alongQuads(std::uint32_t p, std::uint32_t ws, std::uint32_t at, std::uint32_t j, std::uint32_t need) const;
    template <class Choice> Match byThirdByte(std::uint32_t p, std::uint32_t ws, std::uint32_t s) const;
    // At a run position: the scans' query, with r; and step 2, for a match of `need` > r bytes or more.
    Query runQuery(std::uint32_t p, std::uint32_t ws) const;
    template <class Choice> Match beyondRun(const Query& q, std::uint32_t ws, std::uint32_t need) const;

    SearchTables::Tables& t;
    const Scans& scans;
    const std::uint8_t* const in;
    const std::uint32_t size;
    const std::uint32_t base; // the position of the input's first byte in the tables
    std::uint32_t linked = 0; // offsets below this are linked

protected:
    Cursor(SearchTables& tables, std::span<const std::uint8_t> input);
};

// The farthest-first scan's choice at the positions of one input.
class FarthestFinder : private Cursor {
public:
    // Starts `input` in `tables`, ending the input of any finder over them before: the input must outlive the
    // finder and be shorter than largestInput.
    FarthestFinder(SearchTables& tables, std::span<const std::uint8_t> input) : Cursor(tables, input) {}

    // The scan's choice at p (1 <= p; positions from size - 1 on give no match). Positions must not decrease
    // from call to call; any of them may be asked or skipped.
    Match find(std::uint32_t p);

private:
    Match inRun(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest) const;
};

// A longest match at every position of one input in turn, with a distance of the finder's own choosing.
class LongestFinder : private Cursor {
public:
    // As FarthestFinder's.
    LongestFinder(SearchTables& tables, std::span<const std::uint8_t> input) : Cursor(tables, input) {}

    // A longest match at p, given this finder's answer at p - 1 (length 0 at p = 1): p rises by one from call to
    // call, from 1 (positions from size - 1 on give no match).
    Match longest(std::uint32_t p, Match before);

private:
    void linkQuadsAhead(std::uint32_t p);
    Match inRun(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest, Match floor) const;

    std::uint32_t quadsLinked = 0; // offsets below this have their four-byte keys linked
};

// --- Inline, so that a parse's loop over the answers compiles with the linking and the commonest cases --------

inline void Cursor::putLengths(std::uint8_t* lengths, std::uint32_t at, std::uint64_t word) {
    constexpr std::uint32_t ring = SearchTables::lengthsRing;
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    const std::uint32_t slot = at & (ring - 1);
    std::memcpy(lengths + slot, &word, 8);
    std::memcpy(lengths + ring + slot, &word, 8);
    // Eight slots from one near the ring's end pass into the second copy: the first copy's slots after its
    // start are written from before it too.
    if (slot + 8 > ring) {
        std::memcpy(lengths + slot - ring, &word, 8);
    }
}

template <bool quads> [[gnu::always_inline]] inline void Cursor::link(std::uint32_t p) {
    std::uint32_t q = linked;
    if (q >= p) {
        return;
    }
    constexpr std::uint32_t ring = SearchTables::lengthsRing;
    std::uint8_t* const ringOfLengths = lengths();
    const std::uint32_t lastQuad = size - 3;
    do {
        const std::uint32_t pair = pairAt(in + q);
        if (in[q] != in[q + 1]) [[likely]] {
            const std::uint32_t at = base + q;
            t.pairPrev[at & (SearchTables::pairRing - 1)] = t.pairHead[pair];
            t.pairHead[pair] = at;
            if constexpr (quads) {
                if (q < lastQuad) [[likely]] {
                    const std::uint32_t h = hashOf(quadAt(in + q), SearchTables::quadHashBits);
                    t.quadPrev[at & (SearchTables::quadRing - 1)] = t.quadHead[h];
                    t.quadHead[h] = at;
                }
            }
            ++q;
            continue;
        }
        // A run of two bytes (q + 2 < size, as q < p <= size - 2).
        if (in[q + 2] != in[q]) {
            ringOfLengths[q & (ring - 1)] = 2;
            ringOfLengths[ring + (q & (ring - 1))] = 2;
            t.pairHead[pair] = base + q;
            ++q;
            continue;
        }
        // Most runs of graphics end within 16 bytes: two words measure them, and their lengths, all below 16,
        // take one or two words, d, d - 1, ..., d - 7 for d = R - x from x = q (and q + 8 when the run passes
        // q + 9), as in linkRun: the bytes past the run's pair positions are written again before they are
        // read. Such a run ends well before p + runReach.
        if (size - q >= 16) {
            const std::uint64_t pattern = everyByte * in[q];
            const std::uint64_t head = loadWord(in + q) ^ pattern;
            const std::uint64_t tail = loadWord(in + q + 8) ^ pattern;
            if ((head | tail) != 0) {
                const std::uint32_t length = head != 0 ? leadingAlike(head) : 8 + leadingAlike(tail);
                putLengths(ringOfLengths, q, everyByte * length - 0x0706050403020100);
                if (length > 9) {
                    putLengths(ringOfLengths, q + 8, everyByte * (length - 8) - 0x0706050403020100);
                }
                t.pairHead[pair] = base + q + length - 2;
                q += length - 1;
                continue;
            }
        }
        q = linkRun(q, p);
    } while (q < p);
    linked = q;
}

// Walks a chain from `at` nearest first, offering each candidate that passes the chain's test to `best`. After
// the chain's `walked` entries, or once Farthest keeps one of L, only a farther candidate can take the choice's
// place: the positions from the window's start up to where the walk stopped are scanned for one of `need`.
template <class Choice, class Chain>
[[gnu::always_inline]] inline Match walk(const Chain& chain, std::uint32_t p, std::uint32_t ws, std::uint32_t at,
                                         Best<Choice> best) {
    const Cursor& c = chain.c;
    const std::uint32_t limit = c.limitAt(p);
    const std::uint32_t lo = ws - c.base;
    // Entry `at` is candidate at - first; entries below `end` are candidates before the window.
    const std::uint32_t first = c.base + chain.offset;
    const std::uint32_t end = ws + chain.offset;
    std::uint32_t count = 0;
    for (; at >= end && count < Chain::walked; at = chain.next(at), ++count) {
        const std::uint32_t s = at - first;
        if (!chain.passes(s, best.need())) {
            continue;
        }
        const std::uint32_t m = chain.length(s);
        if (m < best.need()) {
            continue;
        }
        best.take(m, s);
        if (m == limit) {
            if (best.settled(limit)) {
                return best.at(p);
            }
            const Match far = chain.farther(lo, s, limit - 1);
            return far.length == limit ? far : best.at(p);
        }
    }
    if (at >= end) {
        const Match far = chain.farther(lo, at - first + 1, best.need() - 1);
        if (far.length >= best.need()) {
            return far;
        }
    }
    return best.at(p);
}

// The candidates along a chain, for walk.
// The four-byte chain at p + j: an entry at s + j is candidate s. A candidate of `need` bytes has p's bytes up
// to need - 1, tested on the word that ends there first; past `walked` entries the window is scanned.
struct QuadChain {
    static constexpr std::uint32_t walked = 16;
    const Cursor& c;
    std::uint32_t p;
    std::uint32_t offset; // j
    [[gnu::always_inline]] std::uint32_t next(std::uint32_t at) const {
        return c.t.quadPrev[at & (SearchTables::quadRing - 1)];
    }
    [[gnu::always_inline]] bool passes(std::uint32_t s, std::uint32_t need) const {
        if (need >= 8) {
            return loadWord(c.in + s + need - 8) == loadWord(c.in + p + need - 8);
        }
        // The key is the bytes from offset to offset + 3.
        return need <= offset + 4 || c.in[s + need - 1] == c.in[p + need - 1];
    }
    [[gnu::always_inline]] std::uint32_t length(std::uint32_t s) const {
        return countEqual(c.in, c.size, s, p, c.limitAt(p));
    }
    Match farther(std::uint32_t lo, std::uint32_t hi, std::uint32_t best) const {
        return c.scans.beyondBest(Query{c.in, c.size, p, c.limitAt(p), 0, lo, nullptr}, hi, best);
    }
};

// A match at p of `need` bytes or more, as Choice picks among them, or length 0 if there is none: every such
// candidate has the four bytes at p + j, a pair position, at s + j, so it lies on their chain after `at`.
template <class Choice>
[[gnu::always_inline]] inline Match Cursor::alongQuads(std::uint32_t p, std::uint32_t ws, std::uint32_t at,
                                                       std::uint32_t j, std::uint32_t need) const {
    return walk(QuadChain{*this, p, j}, p, ws, at, Best<Choice>::needing(need));
}

// A lone candidate is simply measured.
inline Match Cursor::only(std::uint32_t p, std::uint32_t s) const {
    return {2 + countEqual(in, size, s - base + 2, p + 2, limitAt(p) - 2), base + p - s};
}

// The four-byte chain from `quads` (0 when p has no four bytes) for a match of 4 or more, then p's pair's chain.
template <class Choice>
[[gnu::always_inline]] inline Match Cursor::afterPair(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest,
                                                      std::uint32_t quads) const {
    if (t.pairPrev[nearest & (SearchTables::pairRing - 1)] < ws) {
        return only(p, nearest);
    }
    if (quads >= ws) {
        const Match quad = alongQuads<Choice>(p, ws, quads, 0, 4);
        if (quad.length > 0) {
            return quad;
        }
    }
    return byThirdByte<Choice>(p, ws, nearest);
}

// No candidate matches 4 bytes: each matches 3 when its third byte is p's, and 2 when not.
template <class Choice>
[[gnu::always_inline]] inline Match Cursor::byThirdByte(std::uint32_t p, std::uint32_t ws, std::uint32_t s) const {
    const std::uint32_t third = size - p > 2 ? in[p + 2] : 256;
    Best<Choice> best = Best<Choice>::needing(store::minMatch);
    for (; s >= ws && !best.settled(3); s = t.pairPrev[s & (SearchTables::pairRing - 1)]) {
        best.offer(in[s - base + 2] == third ? 3 : 2, s - base);
    }
    return best.at(p);
}

[[gnu::always_inline]] inline Match FarthestFinder::find(std::uint32_t p) {
    // As p + 1 >= size, without the wrap of p + 1 for the largest p.
    if (p >= size || size - p < 2) {
        return {};
    }
    link<true>(p);
    const std::uint32_t ws = windowStart(p);
    const std::uint32_t pair = pairAt(in + p);
    if ((pair & 0xFF) != pair >> 8) {
        const std::uint32_t nearest = t.pairHead[pair];
        if (nearest < ws) {
            return {};
        }
        const std::uint32_t quads = size - p >= 4 ? t.quadHead[hashOf(quadAt(in + p), SearchTables::quadHashBits)] : 0;
        return afterPair<Farthest>(p, ws, nearest, quads);
    }
    // In a run that began before p, p - 1 is the nearest candidate; else the head of p's pair, p's own run not
    // being linked yet.
    const std::uint32_t nearest = in[p - 1] == in[p] ? base + p - 1 : t.pairHead[pair];
    return nearest >= ws ? inRun(p, ws, nearest) : Match{};
}

// The four-byte keys of the positions from quadsLinked up to p + quadsAhead (those that have four bytes): run
// positions too, whose entries the walk's measuring turns away.
[[gnu::always_inline]] inline void LongestFinder::linkQuadsAhead(std::uint32_t p) {
    if (size < 4) {
        return;
    }
    const std::uint32_t end = std::min(p + SearchTables::quadsAhead, size - 3);
    for (std::uint32_t q = quadsLinked; q < end; ++q) {
        const std::uint32_t at = base + q;
        const std::uint32_t h = hashOf(quadAt(in + q), SearchTables::quadHashBits);
        t.quadPrev[at & (SearchTables::quadRing - 1)] = t.quadHead[h];
        t.quadHead[h] = at;
    }
    quadsLinked = std::max(quadsLinked, end);
}

[[gnu::always_inline]] inline Match LongestFinder::longest(std::uint32_t p, Match before) {
    if (p >= size || size - p < 2) {
        return {};
    }
    const std::uint32_t limit = limitAt(p);
    // The match at p - 1, at p. It ended at a byte that differs, and so ends there again, unless it reached the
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
    const std::uint32_t ws = windowStart(p);
    // Above a floor of 3 or more, along the four-byte chain at p + j, the last pair position up to the floor's
    // end less 3; its four bytes end before p + floor, inside the input.
    if (floor.length >= 3) {
        std::uint32_t j = floor.length - 3;
        while (j > 0 && in[p + j] == in[p + j + 1]) {
            --j;
        }
        if (in[p + j] != in[p + j + 1]) {
            const std::uint32_t at = t.quadPrev[(base + p + j) & (SearchTables::quadRing - 1)];
            const Match longer = alongQuads<Longest>(p, ws, at, j, floor.length + 1);
            return longer.length > 0 ? longer : floor;
        }
    }
    const std::uint32_t pair = pairAt(in + p);
    if ((pair & 0xFF) != pair >> 8) {
        const std::uint32_t nearest = t.pairHead[pair];
        if (nearest < ws) {
            return {};
        }
        const std::uint32_t quads = size - p >= 4 ? t.quadPrev[(base + p) & (SearchTables::quadRing - 1)] : 0;
        return afterPair<Longest>(p, ws, nearest, quads);
    }
    const std::uint32_t nearest = in[p - 1] == in[p] ? base + p - 1 : t.pairHead[pair];
    return nearest >= ws ? inRun(p, ws, nearest, floor) : Match{};
}

} // namespace encoder

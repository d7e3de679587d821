// Cursor: one input's place in the match finders' tables, and what both finders do there: link the input's
// positions, and walk their chains, keeping candidates as Farthest or Longest says (match.h).
#pragma once

#include "encoder/bytes.h"
#include "encoder/scan.h"
#include "encoder/tables.h"
#include "store/format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace encoder {

// How a walk from the nearest candidate keeps them (match.h, "Walking a chain"): a candidate of `need` bytes or
// more takes the choice's place, and `need` becomes its length plus `beyond`.
// The scan's choice: a candidate as long as the choice so far is farther, so it takes its place.
struct Farthest {
    static constexpr std::uint32_t beyond = 0;
};
// A longest match at a distance of the finder's own: only a longer candidate takes the choice's place.
struct Longest {
    static constexpr std::uint32_t beyond = 1;
};

// The choice so far of a walk.
template <class Choice> struct Best {
    static constexpr std::uint32_t none = UINT32_MAX;
    // The choice's length once one is kept; before that, what a first candidate must reach, less `beyond`.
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

// One input's place in the tables, its bytes and how far they are linked; and the linking and the walks that
// both finders use.
class Cursor {
public:
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // The window's first position in the tables, and L.
    std::uint32_t windowStart(std::uint32_t p) const { return p > store::window ? base + p - store::window : base; }
    std::uint32_t limitAt(std::uint32_t p) const { return std::min(store::maxMatch, size - p); }
    // The ring of run lengths from its first slot.
    std::uint8_t* lengths() const { return t.lengths.data() + SearchTables::widestGroup; }
    // The newest position linked with p's four bytes' hash, and the linking of offset q, at position `at`, at the
    // head of its four bytes' chain.
    std::uint32_t quadHead(std::uint32_t p) const {
        return t.quadHead[hashOf(quadAt(in + p), SearchTables::quadHashBits)];
    }
    void linkQuad(std::uint32_t q, std::uint32_t at) {
        const std::uint32_t h = hashOf(quadAt(in + q), SearchTables::quadHashBits);
        t.quadPrev[at & (SearchTables::quadRing - 1)] = t.quadHead[h];
        t.quadHead[h] = at;
    }

    // Links the offsets from `linked` up to p: a pair position at the head of its pair's chain and, with
    // `quads` and four bytes in the input, of their hash's chain; a run's positions into the ring of lengths.
    template <bool quads> void link(std::uint32_t p);
    std::uint32_t linkRun(std::uint32_t q, std::uint32_t p);
    static void putLengths(std::uint8_t* lengths, std::uint32_t at, std::uint64_t word);

    // At a pair position whose pair's chain has `nearest` in the window: a lone candidate measured; else the walk
    // of the four-byte chain from `quads` (0 when p has no four bytes), then that of the pair's chain.
    Match lone(std::uint32_t p, std::uint32_t s) const;
    template <class Choice>
    Match atPair(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest, std::uint32_t quads) const;
    template <class Choice>
    Match alongQuads(std::uint32_t p, std::uint32_t ws, std::uint32_t at, std::uint32_t j, std::uint32_t need) const;
    template <class Choice> Match byThirdByte(std::uint32_t p, std::uint32_t ws, std::uint32_t s) const;
    // At a run position: the scans' query, with r; and step 2, for a match of `need` bytes or more, need > r.
    Query runQuery(std::uint32_t p, std::uint32_t ws) const;
    template <class Choice> Match alongRunEnds(const Query& q, std::uint32_t ws, std::uint32_t need) const;

    SearchTables::Tables& t;
    const Scans& scans;
    const std::uint8_t* const in;
    const std::uint32_t size;
    const std::uint32_t base; // the position of the input's first byte in the tables
    std::uint32_t linked = 0; // offsets below this are linked

protected:
    // Starts `input` in `tables`.
    Cursor(SearchTables& tables, std::span<const std::uint8_t> input);
};

// --- Inline, so that a parse's loop over the answers compiles with the linking and the commonest walks --------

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
                    linkQuad(q, at);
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
// The four-byte chain at p + j: an entry at s + j is candidate s. A candidate of `need` bytes or more has p's
// eight bytes that end at need - 1, tested before it is measured; below 8 it is measured at once, as a test of
// fewer bytes is as often passed as failed, and a mispredicted branch costs more than the measuring.
struct QuadChain {
    static constexpr std::uint32_t walked = 16;
    const Cursor& c;
    std::uint32_t p;
    std::uint32_t offset; // j
    [[gnu::always_inline]] std::uint32_t next(std::uint32_t at) const {
        return c.t.quadPrev[at & (SearchTables::quadRing - 1)];
    }
    [[gnu::always_inline]] bool passes(std::uint32_t s, std::uint32_t need) const {
        return need < 8 || loadWord(c.in + s + need - 8) == loadWord(c.in + p + need - 8);
    }
    [[gnu::always_inline]] std::uint32_t length(std::uint32_t s) const {
        return countEqual(c.in, c.size, s, p, c.limitAt(p));
    }
    Match farther(std::uint32_t lo, std::uint32_t hi, std::uint32_t best) const {
        return c.scans.beyondBest(Query{c.in, c.size, p, c.limitAt(p), 0, lo, nullptr}, hi, best);
    }
};

// The chain of the pair that ends p's run, (v, c) at p + r - 1: an entry at s + r - 1 is candidate s when s is a
// run position of v with a run of r. Such a candidate matches r + 1 bytes, and is measured on from there.
struct RunEndChain {
    static constexpr std::uint32_t walked = 8;
    const Cursor& c;
    const Query& q;
    std::uint32_t offset; // r - 1
    [[gnu::always_inline]] std::uint32_t next(std::uint32_t at) const {
        return c.t.pairPrev[at & (SearchTables::pairRing - 1)];
    }
    [[gnu::always_inline]] bool passes(std::uint32_t s, std::uint32_t need) const {
        return c.in[s] == c.in[s + 1] && q.lengths[s - q.lo] == q.r && c.in[s + need - 1] == c.in[q.p + need - 1];
    }
    [[gnu::always_inline]] std::uint32_t length(std::uint32_t s) const {
        return q.r + 1 + countEqual(c.in, c.size, s + q.r + 1, q.p + q.r + 1, q.limit - q.r - 1);
    }
    Match farther(std::uint32_t, std::uint32_t hi, std::uint32_t best) const { return c.scans.beyondRun(q, hi, best); }
};

// A match at p of `need` bytes or more, as Choice picks among them, or length 0 if there is none: every such
// candidate has the four bytes at p + j, a pair position, at s + j, so it lies on their chain after `at`.
template <class Choice>
[[gnu::always_inline]] inline Match Cursor::alongQuads(std::uint32_t p, std::uint32_t ws, std::uint32_t at,
                                                       std::uint32_t j, std::uint32_t need) const {
    return walk(QuadChain{*this, p, j}, p, ws, at, Best<Choice>::needing(need));
}

// Step 2: the candidates of more than r bytes have a run of r and then p's byte after the run, so the pair that
// ends their run is p's: they lie on its chain.
template <class Choice>
[[gnu::always_inline]] inline Match Cursor::alongRunEnds(const Query& q, std::uint32_t ws, std::uint32_t need) const {
    const std::uint32_t at = t.pairHead[pairAt(in + q.p + q.r - 1)];
    return walk(RunEndChain{*this, q, q.r - 1}, q.p, ws, at, Best<Choice>::needing(need));
}

inline Match Cursor::lone(std::uint32_t p, std::uint32_t s) const {
    return {2 + countEqual(in, size, s - base + 2, p + 2, limitAt(p) - 2), base + p - s};
}

template <class Choice>
[[gnu::always_inline]] inline Match Cursor::atPair(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest,
                                                   std::uint32_t quads) const {
    if (t.pairPrev[nearest & (SearchTables::pairRing - 1)] < ws) {
        return lone(p, nearest);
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

} // namespace encoder

// FarthestFinder and LongestFinder: the encoder's back-reference search over one input, both linking its
// positions into one SearchTables, and the reasoning that makes their answers the plain scan's.
//
// Symbols
// -------
//   p, N    the position searched and the input's size; the window is s = max(0, p - 1023) .. p - 1
//   m(s)    how many bytes match from candidate s, counted to the input's end; M(s) = min(m(s), 63)
//   L       min(63, N - p): the most that any M(s) can be
//   pair    the two bytes at a position: a pair position has two different ones, a run position two equal ones
//   R(q)    the length of the run of equal bytes from q, counted to the input's end; r = min(R(p), L)
//   v, c    at a run position, its byte and the byte after its run (c = input[p + r], when r < L)
//   chain   the positions linked with one key (a pair, or a hash of four bytes), each linked to the one before
//   need    what a candidate must reach to take the place of the choice made so far
//   floor   LongestFinder's answer at p - 1, a byte shorter, at the same distance
//
// The choice
// ----------
// The plain scan tries s from the farthest to the nearest. The first with M(s) = 63 ends it; otherwise a
// candidate with M(s) >= 2 takes the best's place only when strictly longer. Its choice is therefore the largest
// M of the window and, of the candidates with that M, the farthest. FarthestFinder::find gives that choice.
//
// LongestFinder::longest gives, at every position in turn, a match of that largest M at a distance of its own,
// for a parse that weighs lengths only. Its distances are as fixed as find's: they go into the blocks, and the
// same graphic files must pack into the same image every time.
//
// The tables (tables.h)
// ---------------------
// A table holds a position as base + offset. Each input gets a base just past the previous input's positions,
// so that every entry left from an earlier input, and the tables' first 0, lies below any window and ends a
// walk. Nothing is cleared between inputs; when base + N would pass 2^32 - 1, the tables are made anew and the
// base starts at 1 again, once per 4 GiB of input.
//
// A pair position is linked at the head of its pair's chain (a direct table of the 65536 pairs) and of its four
// bytes' chain (a table of their hashes). Each link to the position linked before sits in a ring indexed by
// position, whose slot only a position a ring's size later writes again, beyond every window that still holds
// the older one. So a chain falls, and a walk ends at its first position below the window.
//
// A run position is on no chain. It gets min(R, 64) in a ring of run lengths, kept twice over so that a
// window's 1023 slots lie side by side wherever it starts; 64, one past the longest match, tells R > r from
// R = r for every r. For a run's pair (v, v), the pair table holds the run position linked last, so that a
// query knows where the window's run positions of v end. A pair position's slot keeps whatever it held: a scan
// takes a length only from a lane whose two bytes are v, and masks off the lanes outside the window.
//
// Positions are linked as the search passes them: offsets below `linked` are. A run is measured once, when the
// linking meets it, and all its positions get their lengths then, up to runReach past the searched position,
// short of every slot that a window from there on reads. FarthestFinder links the four-byte keys of pair
// positions with their pairs; LongestFinder links those of every position, run positions too (an entry more
// costs less than telling them apart), up to 60 past the searched one. Asking every position thus costs one
// link per position and about one measurement per run.
//
// Walking a chain
// ---------------
// A chain is walked from its nearest position. Met in that order, the scan's choice is the last candidate of
// the largest M: a candidate as long as the choice so far takes its place, being farther (Farthest).
// LongestFinder takes only a longer one (Longest), and so keeps the nearest of the longest it meets.
//
// After a chain's first entries (16 of a four-byte chain, 8 of a run's), the positions from the window's start
// up to the last entry reached are scanned, farthest first, for a candidate of `need` or more: one found is
// the answer, as it is farther than every entry walked and at least as long. Farthest scans so as soon as a
// walk meets L, as only a farther candidate of L can then take its place; Longest stops there.
//
// A scan compares the window's positions in groups of lanes: 8 in a 64-bit word on any processor, or 16, 32
// or 64 in SSE2, AVX2 or AVX-512 registers, chosen at run time (scan.h). A group's tests leave a mask of
// lanes, taken from the lowest, that is in rising position: every width gives the same candidate.
//
// Pair positions
// --------------
// A candidate has p's two bytes; when they differ, every candidate lies on the chain of p's pair.
// 1. No candidate in the window: no match. One: its length is the answer.
// 2. When p has four bytes, the chain of its four bytes is walked for 4 bytes or more. Every such candidate has
//    p's four bytes and so lies on it; the chain's other entries share only the hash, and fall short of 4.
// 3. Otherwise each candidate matches 3 when its third byte is p's (and p has one), 2 when not: the chain of
//    p's pair is walked on that byte alone.
//
// Run positions
// -------------
// When input[p] = input[p + 1] = v, the candidates are the window's run positions of v, and
//   R(s) > r:  m(s) = r, as input[s + r] is v and input[p + r] is not (or r = L);
//   R(s) < r:  m(s) = R(s);
//   R(s) = r:  m(s) = r, or more when input[s + r] = c, as what follows is compared too.
// So M(s) = min(R(s), r), but for the candidates of step 2, which alone can match more than r:
// 1. Step 1: the farthest s with the largest min(R(s), r), by a scan of the ring of run lengths from the
//    window's start to the nearest candidate; it stops at the first that reaches r.
// 2. Step 2, when r < L: the candidates with R(s) = r and input[s + r] = c. The pair at s + r - 1 of each is
//    (v, c), the pair that ends p's run, so that pair's chain holds them all: it is walked, its entries tested
//    on their run and measured from r + 1 on.
// A match of step 2 is longer than r, the most that step 1 gives; without one, step 1 is the answer.
//
// The longest query
// -----------------
// LongestFinder is given its answer at p - 1: a match of length l at distance d whose length is exact, as the
// bytes differ just after it or it is the most that p - 1 allowed.
// - The floor: for l >= 3, d gives l - 1 at p, and exactly that, as the byte that differs is still where it
//   ends. Only a match of the most that p - 1 allowed goes on: one of 63, if one byte more also matches
//   (nothing is longer then), or one to the input's end, whose l - 1 is the most p allows. A floor of L is the
//   answer.
// - Above a floor b >= 3: a longer candidate s has p's bytes 0 to b, so it has the four bytes at p + j at
//   s + j, for any j <= b - 3. j is the largest of those where p's two bytes differ, as four equal bytes would
//   chain every position of a run; the key then holds the byte where the floor's match stopped, which few
//   candidates share. Linked ahead of the search, the chain holds s + j wherever s lies, and the walk begins at
//   the link from p + j. When no such j exists, p is in a run that the floor does not pass.
// - At a pair position without a floor of 3 or more: the pair positions' walks, with j = 0.
// - At a run position: step 2 above the larger of r and the floor; then the floor, if it reaches r; in a run
//   that began before p, p - 1, which matches r; else step 1.
//
// Why find gives the scan's choice
// --------------------------------
// Every path ends with the largest M of the window and, of its candidates, the farthest. Each candidate that
// can reach that M lies on the chain walked or, past the entries walked, among the positions scanned farther
// on; every other position falls short of it, as the pair positions' and run positions' cases show. A walk
// keeps the last of the largest it meets, nearest first; a scan, farthest first, the first, and its answer wins
// only when at least as long, being farther. The first of length 63 ends a scan as it ends the plain one.
#pragma once

#include "encoder/bytes.h"
#include "encoder/cursor.h"
#include "encoder/tables.h"
#include "store/format.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace encoder {

// The farthest-first scan's choice at the positions of one input.
class FarthestFinder : private Cursor {
public:
    // Starts `input` in `tables`, which ends the input of any finder over them before. The input must outlive
    // the finder and be shorter than SearchTables::largestInput.
    FarthestFinder(SearchTables& tables, std::span<const std::uint8_t> input) : Cursor(tables, input) {}

    // The scan's choice at p (1 <= p; positions from size - 1 on give no match). Positions must not decrease
    // from call to call; any of them may be asked or skipped.
    Match find(std::uint32_t p);

private:
    Match inRun(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest) const;
};

// A longest match at every position of one input in turn, at a distance of the finder's own.
class LongestFinder : private Cursor {
public:
    // As FarthestFinder's.
    LongestFinder(SearchTables& tables, std::span<const std::uint8_t> input) : Cursor(tables, input) {}

    // A longest match at p, given this finder's answer at p - 1 (length 0 at p = 1): p rises by one from call
    // to call, from 1 (positions from size - 1 on give no match).
    Match longest(std::uint32_t p, Match before);

private:
    void linkQuadsAhead(std::uint32_t p);
    Match inRun(std::uint32_t p, std::uint32_t ws, std::uint32_t nearest, Match floor) const;

    std::uint32_t quadsLinked = 0; // offsets below this have their four-byte keys linked
};

// --- Inline, so that a parse's loop over the answers compiles with them ---------------------------------------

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
        return atPair<Farthest>(p, ws, nearest, size - p >= 4 ? quadHead(p) : 0);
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
        linkQuad(q, base + q);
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
        // p's four bytes are linked ahead: the walk begins at the link from p.
        const std::uint32_t quads = size - p >= 4 ? t.quadPrev[(base + p) & (SearchTables::quadRing - 1)] : 0;
        return atPair<Longest>(p, ws, nearest, quads);
    }
    const std::uint32_t nearest = in[p - 1] == in[p] ? base + p - 1 : t.pairHead[pair];
    return nearest >= ws ? inRun(p, ws, nearest, floor) : Match{};
}

} // namespace encoder

// MatchFinder: the back-reference search of the encoder, with the reasoning that makes it equal to the scan.
//
// The choice to reproduce
// -----------------------
// The block's bytes are fixed by a plain scan: for position p, try s = max(0, p - 1023) up to p - 1 in rising
// order, count the match m(s) up to the input's end, take the first candidate with m(s) >= 63 as (63, p - s)
// and stop, and otherwise let a candidate with m(s) >= 2 replace the best only if strictly longer. Write
// M(s) = min(m(s), 63) and L = min(63, N - p), the most any M can be. The scan's choice is the largest M over
// the window and, among the candidates of that M, the farthest (smallest s):
// - if some M(s) is 63, the scan stops at the first such s, the farthest one, and no M exceeds 63;
// - otherwise it runs to the end, and a later candidate replaces the best only when strictly longer, so the
//   best is the first candidate, the farthest, of the largest length.
// Two ways of walking reach that pair here:
// - Nearest first, replacing the best whenever M(s) is not shorter, over a set of candidates that holds every
//   s of the largest M: the last replacement among the candidates of the largest M is the farthest of them.
// - Such a walk cannot stop at its first M = L: a farther candidate may reach L too. So once one does, the
//   candidates farther along the same chain are gathered (at most one per window position) and tried from
//   the farthest; the first that reaches L is the choice, and if none does, the one found is.
// Counting a match stops at L bytes, so no candidate costs more than 63 byte compares, done 8 at a time.
//
// Algorithm
// ---------
// A candidate s needs input[s] = input[p] and input[s + 1] = input[p + 1]. Call r the length of the run of
// equal bytes that begins at p, counted to the input's end.
//
// Pair positions, r = 1 (input[p + 1] differs from input[p]). Every candidate is a pair position too. Each
// pair position q is linked, when the search first passes it, at the head of two chains: that of its two
// bytes (a direct table of the 65536 pairs) and, when input[q + 3] exists, that of a hash of its four bytes.
// A query at p:
// 1. No candidate in the window: no match. One candidate: its length is the answer.
// 2. When p has four bytes, the four-byte chain is walked, nearest first. Every candidate with M >= 4 has
//    p's four bytes, so it lies in that chain; other entries share only the hash and count less than 4. If
//    some candidate reaches 4, that walk's pair is the answer.
// 3. Otherwise no candidate matches 4 bytes, so each matches 3 when its third byte is p's (and p has one) and
//    2 when not: the pair chain is walked nearest first on that one-byte test alone.
//
// Run positions, r >= 2, value v, and c = input[p + r] when p + r < N. The candidates are the positions
// inside runs of v. At one whose run goes on for R more bytes (R >= 2), m is min(R, r) when R differs from r;
// when R = r it is r and what matches after both runs, which needs c after the candidate's run. A run of v,
// [a, e), is made (one record) once the search has passed e; its in-window positions are f = max(a, ws) to
// e - 2, ws being the window's first position, with R = e - f down to 2. With k = min(r, 63):
// 1. The current run: when p lies inside a run that began at a < p, the positions max(a, ws) .. p - 1 have
//    R > r, so M = k; the farthest is max(a, ws).
// 2. F, the farthest position with R >= k in an earlier run, is f of the first run of v, in position order,
//    whose in-window length reaches k. Each value's runs are linked in order (nextOfValue), and each run points
//    at the first later run of its value that is longer (nextLonger, set through a stack of the runs still
//    waiting for one). From the value's first run in the window, one step along nextOfValue (that run may be
//    cut by the window's edge, so its nextLonger could skip a run that reaches k) and then steps along
//    nextLonger visit the runs longer than all before them: at most 62, the first to reach k is F, and when
//    none does, the last one visited is the farthest of the longest runs, the answer.
// 3. When k < 63 and c exists, only positions with R = r and c after their run can match more than r: s =
//    e - r in the runs of v followed by c whose in-window length is at least r. Those runs are linked nearest
//    first in a chain per hash of (v, c), walked as above; any of them beats M = r.
// The answer is the best of step 3, else (k, F), else (k, the current run's position), else step 2's longest.
//
// Positions and tables
// --------------------
// Tables hold positions as base + offset: each input gets a base just past the previous input's positions,
// so every entry from an earlier input, and the tables' starting 0, lies below the window and ends a walk.
// Nothing is cleared between inputs. When base + size would pass 2^32 - 1, the tables are made anew and the
// base starts at 1 again (once per 4 GiB of input).
// - pairHead and quadHead hold the newest linked pair position of a key; pairPrev and quadPrev, rings indexed
//   by position mod 1024, the one linked before it. A slot is written again only by a position 1024 later,
//   beyond the searched one, so every in-window position's links are its own, the chains fall, and a walk
//   ends at the first position below the window.
// - Runs are numbered in the order they are made, which is position order, and kept in a ring of 512. A run
//   holds two bytes or more, so a run 512 numbers older ends 1024 bytes or more before the searched position,
//   out of the window: the ring never drops a run that a query can still use, and a link to a dropped run is
//   told by the number in its slot. At a run position, the runs that have left the window are let go in
//   number order (runsLeaving), each then the first of its value, so firstRun is the value's first run in the
//   window; a run that the ring drops before that happens is let go then.
// - The search's cursors: positions below `linked` are linked or belong to made runs, except the run that
//   the searched position lies in (runStart, runEnd), which is measured once and made when the search has
//   passed it. Asking every position costs one run measurement per run and one link per pair position.
#pragma once

#include "store/store.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>

namespace encoder {

// A back-reference; a length of 0 means that no match of the shortest length or more exists.
struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

class MatchFinder {
public:
    // Inputs must be shorter than this: one input's positions and the next base always fit in 32 bits.
    static constexpr std::uint64_t largestInput = std::uint64_t{1} << 31;

    // Makes the tables, about 310 KiB, once; they never grow with the input.
    MatchFinder();

    // Starts a new input, which must outlive the searches and be shorter than largestInput.
    void start(std::span<const std::uint8_t> input);

    // The farthest-first scan's choice at p (1 <= p; positions from size - 1 on give no match). Positions
    // must not decrease between calls within one input; any of them may be asked or skipped.
    Match find(std::uint32_t p);

    // For tests: moves the base on as if inputs of `positions` bytes in all had been searched since the last
    // start, so that the remaking of the tables near 2^32 is reached without feeding 4 GiB.
    void skipPositionsForTesting(std::uint32_t positions);

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    static constexpr std::uint32_t ringSize = 1024;
    static constexpr std::uint32_t pairCount = 65536;
    static constexpr int quadHashBits = 12;
    static constexpr std::uint32_t runRingSize = 512;
    static constexpr int keyHashBits = 10;

    // A run of one value, two bytes or more, made once the searched position has passed it.
    struct Run {
        std::uint32_t number;      // the run's number; a link holding another number names a run let go
        std::uint32_t start;       // position of its first byte
        std::uint32_t end;         // position one past its last byte
        std::uint32_t length;      // end - start, at most the longest match
        std::uint32_t key;         // its value and the byte after it
        std::uint32_t nextOfValue; // the next run of its value, or none
        std::uint32_t nextLonger;  // the first later run of its value that is longer, or none (yet)
        std::uint32_t below;       // the run under it on its value's stack of runs waiting for nextLonger
        std::uint32_t prevOfKey;   // the run made before it with the same key hash
    };

    struct Tables {
        std::array<std::uint32_t, pairCount> pairHead;
        std::array<std::uint32_t, ringSize> pairPrev;
        std::array<std::uint32_t, std::size_t{1} << quadHashBits> quadHead;
        std::array<std::uint32_t, ringSize> quadPrev;
        std::array<Run, runRingSize> runs;
        std::array<std::uint32_t, 256> firstRun; // per value: the oldest run that may be in the window
        std::array<std::uint32_t, 256> lastRun;  // per value: the newest run, or none
        std::array<std::uint32_t, 256> waiting;  // per value: the top of the stack of runs without nextLonger
        std::array<std::uint32_t, std::size_t{1} << keyHashBits> keyHead;
        // Candidates farther than one that reached the longest length, tried from the farthest: at most one
        // per window position.
        std::array<std::uint32_t, ringSize> farther;
    };

    // Every slot of a ring is written again only after the window has moved past the position it holds.
    static_assert(ringSize > store::window && std::has_single_bit(ringSize));
    // Runs take two bytes or more each: the run made 512 after one ends 1024 bytes or more after it, so by then
    // that one's last pair position lies before the window.
    static_assert(2 * runRingSize >= store::window + 1 && std::has_single_bit(runRingSize));
    // The key hash's buckets outnumber the runs a window holds, so chains stay short.
    static_assert((std::size_t{1} << keyHashBits) >= runRingSize);
    // The candidates gathered after a longest match, one per window position at most, fit in `farther`.
    static_assert(ringSize >= store::window);
    // A few hundred KB in all, whatever the input.
    static_assert(sizeof(Tables) <= 320 * 1024);

    void reset();
    void linkPair(std::uint32_t q);
    std::uint32_t linkFrom(std::uint32_t q, std::uint32_t p);
    void makeRun(std::uint32_t q, std::uint32_t end);
    std::uint32_t endOfRun(std::uint32_t q) const;
    bool held(std::uint32_t number) const { return tables->runs[number & (runRingSize - 1)].number == number; }
    Run& run(std::uint32_t number) { return tables->runs[number & (runRingSize - 1)]; }
    std::uint32_t farthestFull(const std::array<std::uint32_t, ringSize>& prev, std::uint32_t s,
                               std::uint32_t windowStart, std::uint32_t p, std::uint32_t limit);
    Match findAfterPair(std::uint32_t p, std::uint32_t windowStart, std::uint32_t s);
    Match findInQuads(std::uint32_t p, std::uint32_t windowStart);
    Match findInRun(std::uint32_t p, std::uint32_t windowStart);

    std::unique_ptr<Tables> tables;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint32_t base = 1;     // the position of the input's first byte in the tables
    std::uint32_t nextBase = 1; // the base of the next input
    std::uint32_t runsMade = 0;
    std::uint32_t runsLeaving = 0; // runs below this number have left the window and been let go
    std::uint32_t linked = 0;      // offsets below this are linked, but for the current run's
    std::uint32_t runStart = 0;    // the last run measured: [runStart, runEnd), empty before the first
    std::uint32_t runEnd = 0;
};

} // namespace encoder

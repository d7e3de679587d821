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
// Three ways of walking reach that pair here:
// - Farthest first, replacing the best only when strictly longer, stopping at the first M = L: the scan
//   itself, over fewer candidates.
// - Nearest first, replacing the best whenever M(s) is not shorter, over a set of candidates that holds every
//   s of the largest M: the last replacement among the candidates of the largest M is the farthest of them.
// - Such a walk cannot stop at its first M = L: a farther candidate may reach L too. So once one does, the
//   candidates farther along the same chain are gathered (at most one per window position) and tried from
//   the farthest; the first that reaches L is the choice, and if none does, the one found is.
// Counting a match stops at L bytes, so no candidate costs more than 63 byte compares, done 8 at a time.
//
// Pair positions
// --------------
// A candidate s needs input[s] = input[p] and input[s + 1] = input[p + 1]. When those two bytes differ, p is
// a pair position and so is every candidate. Each pair position q is linked, when the search first passes it,
// at the head of two chains: that of its two bytes (a direct table of the 65536 pairs) and, when input[q + 3]
// exists, that of a hash of its four bytes. A query at p:
// 1. No candidate in the window: no match. One candidate: its length is the answer.
// 2. When p has four bytes, the four-byte chain is walked, nearest first. Every candidate with M >= 4 has
//    p's four bytes, so it lies in that chain; other entries share only the hash and count less than 4. If
//    some candidate reaches 4, that walk's pair is the answer.
// 3. Otherwise no candidate matches 4 bytes, so each matches 3 when its third byte is p's (and p has one) and
//    2 when not: the pair chain is walked nearest first on that one-byte test alone.
//
// Run positions
// -------------
// When input[p] = input[p + 1] = v, p is a run position: r = min(R(p), L), where R(q) is the length of the run
// of equal bytes that begins at q, counted to the input's end. The candidates are the run positions s of v in
// the window, and with c = input[p + r] (when r < L, c differs from v):
// - R(s) > r: m(s) = r, as input[s + r] is v and input[p + r] is not (or r = L, and M(s) = L);
// - R(s) < r: m(s) = R(s);
// - R(s) = r: m(s) = r, and more exactly when input[s + r] = c, since what follows is then compared too.
// So M(s) = min(R(s), r) but for the positions of step 2, which alone can match more than r:
// 1. Step 1: the farthest s with the largest min(R(s), r). It stops at the first that reaches r.
// 2. Step 2, when r < L: the farthest of the longest among the s with R(s) = r and input[s + r] = c. Their
//    pairs at s + r - 1 are all (v, c), the pair that ends p's run, so its chain holds them all: it is walked
//    nearest first for 8 entries, replacing when not shorter; if it goes on, the positions from the window's
//    start up to the last entry reached are scanned farthest first for one at least as long (the first walk
//    above, over every position, with the entries not on the chain failing its tests).
// Any match of step 2 is longer than r, the most that step 1 gives; else step 1's pair is the answer.
//
// Run positions are on no chain. Instead each gets its min(R, 64) in a ring of run lengths, and both steps scan
// the window's positions in groups of lanes, farthest group first: 8 lanes in a 64-bit word on any processor,
// or 16, 32 or 64 in SSE2, AVX2 or AVX-512 registers, chosen at run time by what the processor offers. A group
// compares each lane's two bytes with v and its run length with the best so far (step 1), or with r, the byte
// after the run with c and the byte at the best length with p's (step 2), giving a mask of lanes; the lanes
// left, from the lowest, are the positions in rising order, so each width gives the same pair as the scan.
// A run is measured when the linking first meets it, and its positions get their lengths then (the searched
// position's own run, not yet linked, is measured up to 63 bytes for r).
//
// The longest length
// ------------------
// A parse that weighs every position needs only the largest M at each, at any distance. The longest-length
// query is asked at every position in turn and given its answer at p - 1, a match of length L at distance d
// whose length is exact: at d the bytes differ just after it, or it is the most that p - 1 allowed.
// - The floor: with L >= 3, d gives L - 1 at p, and exactly that, since the bytes that differ are still where
//   it ends. Only a match of the most that p - 1 allowed goes on: one of 63, if one byte more also matches
//   (then nothing is longer), or one to the input's end, whose L - 1 is the most p allows. A floor of L is the
//   answer.
// - Above a floor b >= 3: a longer candidate s has p's bytes 0 to b, so it has the four bytes at p + j at
//   s + j, for any j <= b - 3. Take j the largest of those where p's two bytes differ, as a key of four equal
//   bytes would chain every position of a run (if none does, p is in a run that the floor does not pass: see
//   below). Four-byte keys are linked ahead of the search, up to p + 60, for every position (run positions
//   too: one more entry costs less than telling them apart), so that the chain holds s + j wherever it lies,
//   and the positions below p + j, which are the candidates below p, are those after p + j on it: the walk
//   starts at p + j's link. With j at the floor's end the key holds the byte where the floor's match stopped,
//   which few candidates share. Each entry is tested on the eight bytes that end at b (when b >= 7), which a
//   longer one has, then measured, the longest kept; the walk stops at one of L bytes, and after 16 entries
//   the rest of the window is scanned in lanes on p's bytes 0, 1, b - 1 and b.
// - Without a floor, at a pair position: the same above 3, with j = 0; then the pair chain for a match of 3
//   (the first candidate whose third byte is p's), else any candidate's 2.
// - At a run position whose run the floor does not pass: step 2 above max(r, b), for the longest rather than
//   the farthest; then the floor if it reaches r; in a run that began before p, p - 1, which matches r; else
//   step 1.
// The ring of four-byte links has 2048 slots, so that a slot is written again only by a position 2048 later,
// beyond p + 60: the window's links stay its own. One input is searched through find or through the longest-
// length query, not both, as only the latter links four-byte keys ahead.
//
// Positions and tables
// --------------------
// Tables hold positions as base + offset: each input gets a base just past the previous input's positions,
// so every entry from an earlier input, and the tables' starting 0, lies below the window and ends a walk.
// Nothing is cleared between inputs. When base + size would pass 2^32 - 1, the tables are made anew and the
// base starts at 1 again (once per 4 GiB of input).
// - pairHead and quadHead hold the newest linked pair position of a key; pairPrev and quadPrev, rings indexed
//   by position mod 1024 and mod 2048, the one linked before it. A slot is written again only by a position
//   1024 (2048) later, beyond the searched one (and the four-byte keys linked ahead of it), so every in-window
//   position's links are its own, the chains fall, and a walk ends at the first position below the window.
//   For a run's pair (v, v), pairHead holds the run position linked last, so that a query knows where the
//   window's run positions of v end.
// - `lengths` holds min(R, 64) by offset mod 2048, twice over so that a window's 1023 slots lie side by side
//   wherever the window starts. A margin of 64 bytes before them takes the lanes of a last group that begins
//   before the window, one after them the words that pass the second copy's end. A pair position's slot keeps
//   whatever it held: only lanes whose two bytes are v are taken for a length, and lanes outside the window are
//   masked off, so no slot but a run position's in the window is. A run is linked at most up to 1016 offsets past
//   the searched position, in words of 8 lengths: the last slot written, 1022 past it, is that of the offset 1026
//   before it, below the window, so no write reaches a slot that a window from the searched position on reads for
//   a length.
// - The search's cursor: offsets below `linked` are linked (pair positions on their chains, run positions in
//   the ring of lengths). Asking every position costs one link per position and about one measurement per run.
#pragma once

#include "encoder/lanes.h"
#include "store/store.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>

namespace encoder {

struct Query;
struct Scans;
class BlockWriter;

// A back-reference; a length of 0 means that no match of the shortest length or more exists.
struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

class MatchFinder {
public:
    // Inputs must be shorter than this: one input's positions and the next base always fit in 32 bits.
    static constexpr std::uint64_t largestInput = std::uint64_t{1} << 31;

    // Makes the tables, about 290 KiB, once; they never grow with the input. `lanes` must be offered.
    explicit MatchFinder(Lanes lanes = widestLanes());

    // Starts a new input, which must outlive the searches and be shorter than largestInput.
    void start(std::span<const std::uint8_t> input);

    // The farthest-first scan's choice at p (1 <= p; positions from size - 1 on give no match). Positions
    // must not decrease between calls within one input; any of them may be asked or skipped.
    Match find(std::uint32_t p);
    // The greedy parse of the whole input, as find chooses each item (the first a literal), into `writer`; the
    // input is not empty.
    void greedyItems(BlockWriter& writer);

    // A longest match at p, with any distance that gives its length (not the scan's choice of distance), for a
    // parse that needs only lengths. `before` is its answer at p - 1, or length 0 at p = 1; positions rise by
    // one between calls within one input, from 1, and that input is not asked through find (see "The longest
    // length" above).
    Match longest(std::uint32_t p, Match before);
    // longest at every position of the input in turn, p = 1 .. N - 1: its length and distance at lengths[p] and
    // distances[p], which hold N entries.
    void longestEverywhere(std::span<std::uint8_t> lengths, std::span<std::uint16_t> distances);

    // For tests: moves the base on as if inputs of `positions` bytes in all had been searched since the last
    // start, so that the remaking of the tables near 2^32 is reached without feeding 4 GiB.
    void skipPositionsForTesting(std::uint32_t positions);

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    static constexpr std::uint32_t ringSize = 1024;
    // The longest-length query links four-byte keys up to quadsAhead positions past the searched one.
    static constexpr std::uint32_t quadsAhead = store::maxMatch - 3;
    static constexpr std::uint32_t quadRing = 2048;
    static constexpr std::uint32_t pairCount = 65536;
    static constexpr int quadHashBits = 12;
    static constexpr std::uint32_t lengthsRing = 2048;
    static constexpr std::uint32_t lengthsFront = 64;

    struct Tables {
        std::array<std::uint32_t, pairCount> pairHead;
        std::array<std::uint32_t, ringSize> pairPrev;
        std::array<std::uint32_t, std::size_t{1} << quadHashBits> quadHead;
        std::array<std::uint32_t, quadRing> quadPrev;
        // Candidates farther than one that reached the longest length, tried from the farthest: at most one
        // per window position.
        std::array<std::uint32_t, ringSize> farther;
        // Run lengths by offset mod 2048, twice over, between margins of a group's width.
        std::array<std::uint8_t, lengthsFront + 2 * lengthsRing + lengthsFront> lengths;
    };

    // Every slot of a ring is written again only after the window has moved past the position it holds.
    static_assert(ringSize > store::window && std::has_single_bit(ringSize));
    static_assert(quadRing > store::window + quadsAhead && std::has_single_bit(quadRing));
    // The candidates gathered after a longest match, one per window position at most, fit in `farther`.
    static_assert(ringSize >= store::window);
    // A few hundred KB in all, whatever the input.
    static_assert(sizeof(Tables) <= 300 * 1024);

    void reset();
    template <bool quads> void link(std::uint32_t p);
    void linkQuadsAhead(std::uint32_t p);
    static void putLengths(std::uint8_t* lengths, std::uint32_t at, std::uint64_t word);
    std::uint32_t linkRun(std::uint32_t q, std::uint32_t p);
    std::uint32_t farthestFull(std::uint32_t s, std::uint32_t windowStart, std::uint32_t p, std::uint32_t limit);
    Match findAt(std::uint32_t p);
    Match longestAt(std::uint32_t p, Match before);
    Match longerThan(std::uint32_t p, std::uint32_t windowStart, std::uint32_t limit, std::uint32_t best,
                     std::uint32_t j);
    Match longestAfterPair(std::uint32_t p, std::uint32_t windowStart, std::uint32_t limit);
    Match findAfterPair(std::uint32_t p, std::uint32_t windowStart, std::uint32_t s);
    Match findInQuads(std::uint32_t p, std::uint32_t windowStart);
    template <bool anyDistance>
    Match findInRun(std::uint32_t p, std::uint32_t windowStart, std::uint32_t nearest, Match floor);

    std::unique_ptr<Tables> tables;
    const Scans* scans_; // the scans of the window for the finder's lanes
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint32_t base = 1;        // the position of the input's first byte in the tables
    std::uint32_t nextBase = 1;    // the base of the next input
    std::uint32_t linked = 0;      // offsets below this are linked
    std::uint32_t quadsLinked = 0; // by the longest-length query: offsets below this have their four-byte keys
};

} // namespace encoder

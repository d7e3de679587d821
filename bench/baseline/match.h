// The baseline: the encoder's match finder as it stood before the direct pair table, kept unchanged but for its
// namespace (baseline) and a parameter renamed for -Wshadow, so that encoder_bench measures the encoder's finders
// against it in the same run. Used by the benchmark only.
//
// Its own account, as it was written:
//
// The block's bytes are fixed by a plain scan: try every window position from the farthest to the nearest, let
// only a strictly longer match replace the best, and stop at the first one that reaches the longest length.
// Its choice is thus the longest match that the window offers, counted up to the longest length, and among the
// candidates of that length the farthest. This search reaches the same choice while looking at few positions.
//
// A match of two bytes or more must begin with the two bytes at the current position p. Call r the length of
// the run of equal bytes that begins at p (counted up to the longest length), and R that at a candidate.
//
// - When r is 1, the candidates are single positions whose two bytes are those at p. They are linked, in rising
//   order, in a chain per hash of the two bytes, and the walk along it applies the scan's own rules, farthest
//   first. The chains hold only the window's positions: each one is let go as it leaves the window.
// - When r is 2 or more, the candidates lie in runs of the same byte value v. If R differs from r, the match is
//   exactly min(R, r) bytes; only when R equals r do the bytes after the runs add to it, and only if the byte
//   after the candidate's run equals the byte c after the run at p. So a run is one entry: all its positions
//   but the last, whose own two bytes are v and the next value. Within one run, the positions whose R exceeds r
//   all match r bytes, the one whose R equals r may match more, and the later ones match less than r. Hence:
//   1. The runs of v, linked in rising order, are walked up to the first whose R (from its farthest position in
//      the window) reaches r. Its farthest position is the farthest match of r bytes or more. When no run
//      reaches r, the longest R wins, the farthest among equals, and no byte is compared.
//   2. Only a run of v followed by c can give more than r: such runs are linked in a chain of their own,
//      walked farthest first, each one tried at the position whose R equals r. A longer match replaces the
//      one from step 1, and none can be farther while as long, since step 1 took the farthest reaching r.
//
// Bytes after the runs are compared eight at a time, never beyond the longest length or the input's end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace baseline {

// A back-reference; a length of 0 means that no match of the shortest length or more exists.
struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// Position counts positions and runs: std::uint32_t or, for any input, std::uint64_t.
template <class Position> class MatchFinder {
public:
    // Inputs must be shorter than this, so that a position plus a match length never overflows.
    static constexpr std::uint64_t largestInput = static_cast<Position>(-1) / 2;

    // Searches `input`, which must outlive the finder and be shorter than largestInput.
    explicit MatchFinder(std::span<const std::uint8_t> bytes);

    // The match for input position p (at least 1): the same length and distance as the farthest-first scan.
    // Positions must not decrease from one call to the next.
    Match find(Position p);

private:
    static constexpr Position none = static_cast<Position>(-1);

    // A run of one byte value, which stands for all its positions but the last.
    struct Run {
        Position first;
        Position end;         // one past its last byte
        std::uint32_t key;    // its value and the byte after it (see keyOfRun)
        Position next;        // number of the next run of the same key hash, none after the last
        Position nextOfValue; // number of the next run of the same value, none after the last
    };

    // A chain's first and last member (a position or a run's number); the last counts only while the first is
    // not none.
    struct Chain {
        Position head = none;
        Position tail = none;
    };

    // A single position's key: its two bytes. A run's key: its value and the byte after it (256 at the end).
    std::uint32_t keyOfPair(Position q) const { return input[q] | std::uint32_t{input[q + 1]} << 8; }
    static std::uint32_t keyOfRun(std::uint32_t value, std::uint32_t after) { return after << 8 | value; }
    static std::uint32_t hashOf(std::uint32_t key, std::uint32_t shift) { return (key * 0x9E3779B1u) >> shift; }
    std::uint32_t hash(std::uint32_t key) const { return hashOf(key, hashShift); }
    // The last position that a run stands for.
    static Position last(const Run& r) { return r.end - 2; }
    Run& run(Position number) { return runs[number & ringMask]; }
    Position& nextPair(Position q) { return nextPairs[q & ringMask]; }

    // Links the positions below p, and lets go of the positions and runs that end before windowStart.
    void moveWindow(Position windowStart, Position p);
    // Makes the run that begins at q and links it; gives the position after the positions it stands for.
    Position linkRun(Position q);
    // Appends `member` to `chain`, whose last member's link `linkOf` gives.
    template <class LinkOf> static void append(Chain& chain, Position member, LinkOf linkOf);
    // Length of the match of candidate s for position p, counted up to the longest length.
    std::uint32_t matchLength(Position s, Position runEndAtS, Position p, std::uint32_t runAtP) const;
    Match findAfterPair(Position p);
    Match findInRun(Position p, Position windowStart, std::uint32_t runAtP);
    Match at(std::uint32_t length, Position s, Position p) const { return {length, static_cast<std::uint32_t>(p - s)}; }

    std::span<const std::uint8_t> input;
    Position size = 0;
    std::uint32_t hashShift = 0;
    // Both rings hold a window's worth: single positions by position, runs by their number, given in the order
    // they are made, which is the order of their positions.
    Position ringMask = 0;
    std::unique_ptr<Position[]> nextPairs; // per single position: the next one of the same key hash, or none
    std::unique_ptr<Run[]> runs;
    std::vector<Chain> pairChains;  // single positions, by the hash of their two bytes
    std::vector<Chain> runChains;   // runs, by the hash of their key
    std::vector<Chain> valueChains; // runs, by their byte value
    Position runsMade = 0;          // runs made so far
    Position runsLeaving = 0;       // the first run not yet let go
    Position linked = 0;            // positions below this are linked
    Position unlinked = 0;          // single positions below this are let go
    Position runsPassed = 0;        // runs that begin below unlinked
};

// The block of encodeBlock as it was made with this finder.
std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input);

} // namespace baseline

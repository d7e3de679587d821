// MatchFinder: the back-reference search of encodeBlock, with the reasoning that makes it equal to the scan.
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

namespace encoder {

// A back-reference; a length of 0 means that no match of the shortest length or more exists.
struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// Position counts positions and entries: std::uint32_t or, for any input, std::uint64_t.
template <class Position> class MatchFinder {
public:
    // Inputs must be shorter than this, so that a position plus a match length never overflows.
    static constexpr std::uint64_t largestInput = static_cast<Position>(-1) / 2;

    // Searches `input`, which must outlive the finder and be shorter than largestInput.
    explicit MatchFinder(std::span<const std::uint8_t> input);

    // The match for input position p (at least 1): the same length and distance as the farthest-first scan.
    // Positions must not decrease from one call to the next.
    Match find(Position p);

private:
    static constexpr Position none = static_cast<Position>(-1);

    // A single position, or a run of one byte value less its last position.
    struct Entry {
        Position first;
        Position runEnd;   // one past the run of equal bytes that holds it
        std::uint32_t key; // what its chain is keyed by (see keyOfPair and keyOfRun)
        Position next;     // number of the next entry of the same hash, none after the last
        Position nextRun;  // for a run: number of the next run of the same value, none after the last
    };

    // A chain head and tail per hash (or per byte value); the tail counts only while the head is not none.
    struct Heads {
        std::vector<Position> head;
        std::vector<Position> tail;
    };

    // A single position's key: its two bytes. A run's key: its value and the byte after it (256 at the end).
    static std::uint32_t keyOfPair(std::uint32_t a, std::uint32_t b) { return a | b << 8; }
    static std::uint32_t keyOfRun(std::uint32_t value, std::uint32_t after) { return 0x10000 + (after << 8 | value); }
    std::uint32_t hash(std::uint32_t key) const { return (key * 0x9E3779B1u) >> hashShift; }
    static bool isRun(const Entry& e) { return e.runEnd - e.first >= 2; }
    // The last position that an entry stands for.
    static Position last(const Entry& e) { return isRun(e) ? e.runEnd - 2 : e.first; }
    Entry& entry(Position number) { return ring[number & ringMask]; }

    // Links the positions below p, and lets go of the entries that end before windowStart.
    void moveWindow(Position windowStart, Position p);
    // Appends entry number `number` to the chain of `slot`, threaded through `link`.
    void append(Heads& heads, std::uint32_t slot, Position number, Position Entry::*link);
    // Length of the match of candidate s for position p, counted up to the longest length.
    std::uint32_t matchLength(Position s, Position runEndAtS, Position p, std::uint32_t runAtP) const;
    Match findAfterPair(Position p);
    Match findInRun(Position p, Position windowStart, std::uint32_t runAtP);
    Match at(std::uint32_t length, Position s, Position p) const { return {length, static_cast<std::uint32_t>(p - s)}; }

    std::span<const std::uint8_t> input;
    Position size = 0;
    std::uint32_t hashShift = 0;
    // Entries are numbered in the order they are made, which is the order of their positions. They live in a
    // ring, since no more than a window's worth are linked at once.
    std::unique_ptr<Entry[]> ring;
    Position ringMask = 0;
    Heads byHash;         // all entries, by the hash of their key
    Heads byValue;        // runs, by their byte value
    Position made = 0;    // entries made so far
    Position leaving = 0; // the first entry not yet let go
    Position linked = 0;  // positions below this are linked
};

} // namespace encoder

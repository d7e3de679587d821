// Scans: the match finders' searches of the window in groups of lanes, one set of them for each kind of lanes.
#pragma once

#include "encoder/lanes.h"

#include <cstdint>

namespace encoder {

struct Match;

// What a scan of the window at p needs: the input, p and L, and the window's first offset lo. At a run
// position also the run's length r from p, and `lengths`, where lengths[s - lo] is min(R, 64) for each run
// position s from lo to p - 1; the slots of other offsets, from lo - 63 on, may be read too, and the byte tests
// keep what they hold out.
struct Query {
    const std::uint8_t* in;
    std::uint32_t size;
    std::uint32_t p;
    std::uint32_t limit;
    std::uint32_t r;
    std::uint32_t lo;
    const std::uint8_t* lengths;
};

// Each scans the positions from lo up to hi - 1, farthest first.
struct Scans {
    // The farthest of the run positions of p's byte with the largest min(R, r) (r >= 2).
    Match (*farthestRun)(const Query& q, std::uint32_t hi);
    // The farthest of the longest run positions that match more than `best` bytes (best >= r), among those whose
    // run has p's length r and p's byte after it; length `best` if none does.
    Match (*beyondRun)(const Query& q, std::uint32_t hi, std::uint32_t best);
    // The farthest of the longest positions that match more than `best` bytes (best >= 3); length `best` if none
    // does.
    Match (*beyondBest)(const Query& q, std::uint32_t hi, std::uint32_t best);
};

// The scans for `lanes`, which must be offered.
const Scans& scansFor(Lanes lanes);

} // namespace encoder

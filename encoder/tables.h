// SearchTables: the chains and rings that the match finders link an input's positions into, with their sizes,
// each derived from the window and the longest match; and Match, a finder's answer.
#pragma once

#include "encoder/lanes.h"
#include "store/format.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace encoder {

struct Scans;

// A back-reference; a length of 0 means that no match of the shortest length or more exists.
struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// Made once, about 290 KiB whatever the input, and kept from one input to the next: nothing is cleared between
// inputs (match.h, "The tables"). They also hold the scans for the lanes that the finders compare with.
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

    // The rings of a chain's links: a slot is written again only by a position a ring's size later, so a ring
    // larger than the window and what is linked ahead of the search keeps every link of the window its own.
    static constexpr std::uint32_t pairRing = std::bit_ceil(store::window + 1);
    // LongestFinder links four-byte keys up to this many positions past the searched one: the farthest key that
    // it walks from begins 3 bytes before the end of a floor, which is at most 62 bytes long.
    static constexpr std::uint32_t quadsAhead = store::maxMatch - 3;
    static constexpr std::uint32_t quadRing = std::bit_ceil(store::window + quadsAhead + 1);
    static constexpr std::uint32_t pairKeys = 1u << 16;
    static constexpr int quadHashBits = 12;

    // Run lengths are kept up to one past the longest match, so that a kept length equals r, or passes it,
    // exactly when the run's own length does.
    static constexpr std::uint32_t lengthCap = store::maxMatch + 1;
    // Twice the pairs' ring, so that a run can be linked about a window's length ahead of the search.
    static constexpr std::uint32_t lengthsRing = 2 * pairRing;
    // Run lengths are written a word at a time.
    static constexpr std::uint32_t lengthsPerWord = 8;
    // A run is linked up to offsets below p + runReach: the last word then written ends at p + runReach + 6,
    // whose slot is also that of an offset below the window of p and of every later position.
    static constexpr std::uint32_t runReach = lengthsRing - store::window - (lengthsPerWord - 1);
    // The margins before and after the two copies of the ring of lengths: a group of the widest lanes, which
    // may begin before the window.
    static constexpr std::uint32_t widestGroup = 64;

    static_assert(pairRing > store::window && std::has_single_bit(pairRing));
    static_assert(quadRing > store::window + quadsAhead && std::has_single_bit(quadRing));
    static_assert(lengthsRing > store::window + runReach && std::has_single_bit(lengthsRing));
    static_assert(runReach - 1 + (lengthsPerWord - 1) < lengthsRing - store::window,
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

} // namespace encoder

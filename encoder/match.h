// MatchFinder: the back-reference search of the encoder (account to be rewritten).
#pragma once

#include "store/store.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>

namespace encoder {

struct RunQuery;

// A back-reference; a length of 0 means that no match of the shortest length or more exists.
struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// The groups of lanes that the search at run positions compares many positions with at once: 8 in a 64-bit
// word on any processor, or 16, 32 or 64 in the x86-64 processor's SSE2, AVX2 or AVX-512 registers.
enum class Lanes : std::uint8_t { word, sse2, avx2, avx512 };

class MatchFinder {
public:
    // Inputs must be shorter than this: one input's positions and the next base always fit in 32 bits.
    static constexpr std::uint64_t largestInput = std::uint64_t{1} << 31;

    // Whether this build and processor can compare with `lanes`, and the widest of them that it can.
    static bool offers(Lanes lanes);
    static Lanes widest();

    // Makes the tables, about 290 KiB, once; they never grow with the input. `lanes` must be offered.
    explicit MatchFinder(Lanes lanes = widest());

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
    static constexpr std::uint32_t lengthsRing = 2048;
    static constexpr std::uint32_t lengthsFront = 64;

    struct Tables {
        std::array<std::uint32_t, pairCount> pairHead;
        std::array<std::uint32_t, ringSize> pairPrev;
        std::array<std::uint32_t, std::size_t{1} << quadHashBits> quadHead;
        std::array<std::uint32_t, ringSize> quadPrev;
        // Candidates farther than one that reached the longest length, tried from the farthest: at most one
        // per window position.
        std::array<std::uint32_t, ringSize> farther;
        // Run lengths by offset mod 2048, twice over, between margins of a group's width.
        std::array<std::uint8_t, lengthsFront + 2 * lengthsRing + lengthsFront> lengths;
    };

    // Every slot of a ring is written again only after the window has moved past the position it holds.
    static_assert(ringSize > store::window && std::has_single_bit(ringSize));
    // The candidates gathered after a longest match, one per window position at most, fit in `farther`.
    static_assert(ringSize >= store::window);
    // A few hundred KB in all, whatever the input.
    static_assert(sizeof(Tables) <= 300 * 1024);

    void reset();
    void link(std::uint32_t p);
    std::uint32_t linkRun(std::uint32_t q, std::uint32_t p);
    std::uint32_t farthestFull(const std::array<std::uint32_t, ringSize>& prev, std::uint32_t s,
                               std::uint32_t windowStart, std::uint32_t p, std::uint32_t limit);
    Match findAfterPair(std::uint32_t p, std::uint32_t windowStart, std::uint32_t s);
    Match findInQuads(std::uint32_t p, std::uint32_t windowStart);
    Match findInRun(std::uint32_t p, std::uint32_t windowStart, std::uint32_t nearest);
    Match longestRun(const RunQuery& q, std::uint32_t hi, std::uint32_t k) const;
    Match longerThanRun(const RunQuery& q, std::uint32_t hi, std::uint32_t best) const;

    std::unique_ptr<Tables> tables;
    Lanes lanes_;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint32_t base = 1;     // the position of the input's first byte in the tables
    std::uint32_t nextBase = 1; // the base of the next input
    std::uint32_t linked = 0;   // offsets below this are linked
};

} // namespace encoder

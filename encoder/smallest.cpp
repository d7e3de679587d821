// Encoder::encodeSmallest: the block of the fewest bytes that the format allows for an input.
//
// Every item costs one flag bit, and then 8 bits (a literal) or 16 bits (a back-reference, whatever its length
// and distance). A block is its items' bits rounded up to whole bytes (one flag byte per eight items), so the
// fewest bits make the fewest bytes. The block is thus a shortest path from position 0 to the input's end over
// the positions, with an edge of 9 bits from p to p + 1 (a literal) and one of 17 bits from p to p + L for each
// back-reference of length L that the window offers at p (2 to 63, never past the input's end); the first item
// is a literal, since nothing lies before it.
//
// Only the longest back-reference at each position need be tried. A prefix of a match is a match at the same
// distance, so the lengths offered at p are all of 2 to M(p). And the fewest bits F(p) for the bytes from p on
// never grow with p (for p at least 1): a parse from p gives one from p + 1 that is no longer, by dropping a
// first literal, turning a first back-reference of length 2 into a literal, or shortening a longer one by a
// byte at the same distance. So among the back-references at p the one to p + M(p) leads to the fewest bits,
// and the parse that takes, at each position from the last down, the cheaper of the literal and that longest
// back-reference is exactly optimal: F(p) = min(9 + F(p + 1), 17 + F(p + M(p))).
//
// The longest match at every position comes from a LongestFinder, asked at each position in turn with its answer
// at the one before. Any distance of the longest length gives a block of the same size; the finder's own fixes
// which, so that the same input always gives the same block. F is needed only up to the longest length ahead,
// so a ring of that many entries holds it.
#include "encoder/encoder.h"

#include "encoder/match.h"
#include "encoder/tables.h"
#include "encoder/writer.h"
#include "store/format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// The longest match at p in lengths[p] and distances[p], for p = 1 .. N - 1. A function of its own, as compiled
// with the costing that follows it the search keeps fewer of its values in registers.
[[gnu::noinline]] void longestEverywhere(encoder::SearchTables& tables, std::span<const std::uint8_t> input,
                                         std::vector<std::uint8_t>& lengths, std::vector<std::uint16_t>& distances) {
    encoder::LongestFinder finder(tables, input);
    encoder::Match match;
    const auto n = static_cast<std::uint32_t>(input.size());
    for (std::uint32_t p = 1; p < n; ++p) {
        match = finder.longest(p, match);
        lengths[p] = static_cast<std::uint8_t>(match.length);
        distances[p] = static_cast<std::uint16_t>(match.distance);
    }
}

} // namespace

std::vector<std::uint8_t> Encoder::encodeSmallest(std::span<const std::uint8_t> input) {
    const std::size_t n = input.size();
    if (n == 0) {
        return {};
    }
    // The longest match at each position, length 0 where there is none.
    std::vector<std::uint8_t> lengths(n, 0);
    std::vector<std::uint16_t> distances(n, 0);
    longestEverywhere(*tables_, input, lengths, distances);

    // F(p) for the positions up to the longest length ahead of p, at p mod the ring's size. Where the literal
    // wins, the length is cleared, so that what is left in lengths is the parse.
    constexpr std::uint32_t literalBits = 9;
    constexpr std::uint32_t referenceBits = 17;
    constexpr std::size_t ringSize = 64;
    static_assert(ringSize > store::maxMatch, "F(p + M) must still be in the ring when p is costed");
    std::array<std::uint64_t, ringSize> fewest{};
    fewest[n % ringSize] = 0;
    for (std::size_t p = n - 1; p >= 1; --p) {
        const std::uint64_t byLiteral = literalBits + fewest[(p + 1) % ringSize];
        std::uint64_t best = byLiteral;
        if (lengths[p] >= store::minMatch) {
            const std::uint64_t byReference = referenceBits + fewest[(p + lengths[p]) % ringSize];
            if (byReference < byLiteral) {
                best = byReference;
            } else {
                lengths[p] = 0;
            }
        }
        fewest[p % ringSize] = best;
    }

    encoder::BlockWriter writer(block_, n);
    writer.literal(input[0]);
    for (std::size_t p = 1; p < n;) {
        p += writer.item(lengths[p], distances[p], input[p]);
    }
    return writer.finish();
}

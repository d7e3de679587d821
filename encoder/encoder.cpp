// The block writer and the match search of encodeBlock.
#include "encoder/encoder.h"

#include "store/store.h"

namespace {

struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// Farthest-first scan of the window: a strictly longer match replaces the best, so the farthest of equally
// long ones wins, and the first candidate to reach the longest length ends the search.
Match findMatch(std::span<const std::uint8_t> input, std::size_t p) {
    const std::size_t n = input.size();
    const std::size_t start = p > store::window ? p - store::window : 0;
    Match best;
    for (std::size_t s = start; s < p; ++s) {
        std::size_t m = 0;
        while (p + m < n && m < store::maxMatch && input[s + m] == input[p + m]) {
            ++m;
        }
        if (m >= store::maxMatch) {
            return {store::maxMatch, static_cast<std::uint32_t>(p - s)};
        }
        if (m >= store::minMatch && m > best.length) {
            best = {static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(p - s)};
        }
    }
    return best;
}

} // namespace

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> block;
    if (input.empty()) {
        return block;
    }
    const std::size_t n = input.size();
    block.reserve(n + (n + 7) / 8);

    std::size_t flagIndex = 0;
    unsigned bits = 0;
    int count = 0;
    block.push_back(0);
    std::size_t p = 0;
    for (;;) {
        const Match match = p == 0 ? Match{} : findMatch(input, p);
        if (match.length > 0) {
            block.push_back(store::referenceFirstByte(match.length, match.distance));
            block.push_back(store::referenceSecondByte(match.distance));
            p += match.length;
            bits = bits << 1 | 1;
        } else {
            block.push_back(input[p]);
            p += 1;
            bits <<= 1;
        }
        ++count;
        const bool done = p == n;
        if (count == store::itemsPerGroup || done) {
            block[flagIndex] = static_cast<std::uint8_t>(bits << (store::itemsPerGroup - count));
            if (done) {
                return block;
            }
            flagIndex = block.size();
            block.push_back(0);
            bits = 0;
            count = 0;
        }
    }
}

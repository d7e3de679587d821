// The plain farthest-first scan and the greedy block built on it.
#include "plain_scan.h"

#include "store/format.h"

namespace plain {

Match scan(std::span<const std::uint8_t> input, std::size_t p) {
    const std::size_t start = p > store::window ? p - store::window : 0;
    Match best;
    for (std::size_t s = start; s < p; ++s) {
        if (input[s] != input[p]) {
            continue;
        }
        std::size_t m = 1;
        while (p + m < input.size() && input[s + m] == input[p + m]) {
            ++m;
            if (m == store::maxMatch) {
                return {m, p - s};
            }
        }
        if (m >= store::minMatch && m > best.length) {
            best = {m, p - s};
        }
    }
    return best;
}

std::size_t matchedAt(std::span<const std::uint8_t> input, std::size_t p, std::size_t distance) {
    if (distance < 1 || distance > p || distance > store::window) {
        return 0;
    }
    std::size_t matched = 0;
    while (matched < store::maxMatch && p + matched < input.size() &&
           input[p + matched] == input[p + matched - distance]) {
        ++matched;
    }
    return matched;
}

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> block;
    if (input.empty()) {
        return block;
    }
    std::size_t flagIndex = 0;
    unsigned bits = 0;
    int count = 0;
    block.push_back(0);
    std::size_t p = 0;
    while (p < input.size()) {
        const Match match = p == 0 ? Match{} : scan(input, p);
        if (match.length > 0) {
            block.push_back(store::referenceFirstByte(static_cast<std::uint32_t>(match.length),
                                                      static_cast<std::uint32_t>(match.distance)));
            block.push_back(store::referenceSecondByte(static_cast<std::uint32_t>(match.distance)));
            p += match.length;
            bits = bits << 1 | 1;
        } else {
            block.push_back(input[p]);
            p += 1;
            bits <<= 1;
        }
        ++count;
        if (count == store::itemsPerGroup || p == input.size()) {
            block[flagIndex] = static_cast<std::uint8_t>(bits << (store::itemsPerGroup - count));
            if (p < input.size()) {
                flagIndex = block.size();
                block.push_back(0);
            }
            bits = 0;
            count = 0;
        }
    }
    return block;
}

} // namespace plain

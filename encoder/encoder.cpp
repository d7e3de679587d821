// The block writer of encodeBlock: groups of a flag byte and up to eight items, filled as the search decides.
#include "encoder/encoder.h"

#include "encoder/match.h"
#include "store/store.h"

namespace {

template <class Position> std::vector<std::uint8_t> writeBlock(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> block;
    if (input.empty()) {
        return block;
    }
    const std::size_t n = input.size();
    // Every item a literal: the longest that a block of n bytes can be.
    block.reserve(n + (n + 7) / 8);
    encoder::MatchFinder<Position> finder(input);

    std::size_t flagIndex = 0;
    unsigned bits = 0;
    int count = 0;
    block.push_back(0);
    std::size_t p = 0;
    for (;;) {
        // The first byte is always a literal: there is nothing before it to refer to.
        const encoder::Match match = p == 0 ? encoder::Match{} : finder.find(static_cast<Position>(p));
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
        // The flag byte is complete after eight items or after the last one; its unused low bits stay 0, and
        // no flag byte follows the last item.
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

} // namespace

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    // 32-bit positions cover every graphic and keep the search's tables small; wider ones take any input whole.
    if (input.size() < encoder::MatchFinder<std::uint32_t>::largestInput) {
        return writeBlock<std::uint32_t>(input);
    }
    return writeBlock<std::uint64_t>(input);
}

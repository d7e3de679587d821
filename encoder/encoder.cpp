// The block writer of Encoder and encodeBlock: groups of a flag byte and up to eight items, filled as the search
// decides.
#include "encoder/encoder.h"

#include "encoder/match.h"
#include "store/store.h"

Encoder::Encoder() : finder_(std::make_unique<encoder::MatchFinder>()) {}

Encoder::~Encoder() = default;

std::vector<std::uint8_t> Encoder::encode(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> block;
    if (input.empty()) {
        return block;
    }
    const std::size_t n = input.size();
    // Every item a literal: the longest that a block of n bytes can be.
    block.reserve(n + (n + 7) / 8);
    finder_->start(input);

    std::size_t flagIndex = 0;
    unsigned bits = 0;
    int count = 0;
    block.push_back(0);
    std::size_t p = 0;
    for (;;) {
        // The first byte is always a literal: there is nothing before it to refer to.
        const encoder::Match match = p == 0 ? encoder::Match{} : finder_->find(static_cast<std::uint32_t>(p));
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

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    return Encoder().encode(input);
}

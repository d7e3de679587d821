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
    // Room for every item a literal, the longest that a block of n bytes can be, cut to the block at the end.
    block.resize(n + (n + 7) / 8);
    std::uint8_t* const out = block.data();
    finder_->start(input);

    std::size_t size = 1; // bytes of the block so far: the first flag byte is out[0]
    std::size_t flagIndex = 0;
    unsigned bits = 0;
    int count = 0;
    std::size_t p = 0;
    for (;;) {
        // The first byte is always a literal: there is nothing before it to refer to.
        const encoder::Match match = p == 0 ? encoder::Match{} : finder_->find(static_cast<std::uint32_t>(p));
        if (match.length > 0) {
            out[size] = store::referenceFirstByte(match.length, match.distance);
            out[size + 1] = store::referenceSecondByte(match.distance);
            size += 2;
            p += match.length;
            bits = bits << 1 | 1;
        } else {
            out[size] = input[p];
            size += 1;
            p += 1;
            bits <<= 1;
        }
        ++count;
        // The flag byte is complete after eight items or after the last one; its unused low bits stay 0, and
        // no flag byte follows the last item.
        const bool done = p == n;
        if (count == store::itemsPerGroup || done) {
            out[flagIndex] = static_cast<std::uint8_t>(bits << (store::itemsPerGroup - count));
            if (done) {
                block.resize(size);
                return block;
            }
            flagIndex = size;
            size += 1;
            bits = 0;
            count = 0;
        }
    }
}

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    return Encoder().encode(input);
}

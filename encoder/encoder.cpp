// Encoder::encode and the one-call forms: the greedy parse, each item as the search decides.
#include "encoder/encoder.h"

#include "encoder/match.h"
#include "encoder/writer.h"

Encoder::Encoder() : finder_(std::make_unique<encoder::MatchFinder>()) {}

Encoder::Encoder(encoder::Lanes lanes) : finder_(std::make_unique<encoder::MatchFinder>(lanes)) {}

Encoder::~Encoder() = default;

std::vector<std::uint8_t> Encoder::encode(std::span<const std::uint8_t> input) {
    const std::size_t n = input.size();
    if (n == 0) {
        return {};
    }
    finder_->start(input);
    encoder::BlockWriter writer(block_, n);
    // The first byte is always a literal: there is nothing before it to refer to.
    writer.literal(input[0]);
    for (std::size_t p = 1; p < n;) {
        const encoder::Match match = finder_->find(static_cast<std::uint32_t>(p));
        if (match.length > 0) {
            writer.reference(match.length, match.distance);
            p += match.length;
        } else {
            writer.literal(input[p]);
            p += 1;
        }
    }
    return writer.finish();
}

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    return Encoder().encode(input);
}

std::vector<std::uint8_t> encodeSmallestBlock(std::span<const std::uint8_t> input) {
    return Encoder().encodeSmallest(input);
}

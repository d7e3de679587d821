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
    finder_->greedyItems(writer);
    return writer.finish();
}

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    return Encoder().encode(input);
}

std::vector<std::uint8_t> encodeSmallestBlock(std::span<const std::uint8_t> input) {
    return Encoder().encodeSmallest(input);
}

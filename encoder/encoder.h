// encodeBlock and Encoder: pack graphics into compressed blocks of the store's format.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace encoder {
class MatchFinder;
}

// The block for `input`: a greedy parse that takes at each position the longest back-reference of the window,
// the farthest among equally long ones, or a literal. Its bytes are fixed by those rules, since every block's
// length moves all later graphics. An empty input gives an empty block. Makes its search tables for this call.
std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input);

// Encodes many inputs with one set of search tables: the reinserter's run owns one.
class Encoder {
public:
    Encoder();
    ~Encoder();
    // encodeBlock's block, byte for byte. Inputs must be shorter than 2 GiB.
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input);

private:
    std::unique_ptr<encoder::MatchFinder> finder_;
};

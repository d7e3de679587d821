// encodeBlock, encodeSmallestBlock and Encoder: pack graphics into compressed blocks of the store's format.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace encoder {
class SearchTables;
enum class Lanes : std::uint8_t;
} // namespace encoder

// Inputs must be shorter than 2 GiB (encoder::SearchTables::largestInput). A graphic that the graphics data region
// could hold at all is far shorter: about 20 MiB at the best ratio the block format allows (store::smallestBlockSize).

// Encodes many inputs in turn with one set of search tables, made once for all of them. One Encoder serves one
// thread at a time.
class Encoder {
public:
    Encoder();
    // For tests: an encoder whose search compares with `lanes`, which the processor must offer.
    explicit Encoder(encoder::Lanes lanes);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The block for `input`: a greedy parse that takes at each position the longest back-reference of the
    // window, the farthest among equally long ones, or a literal. Its bytes are fixed by those rules, since
    // every block's length moves all later graphics. An empty input gives an empty block.
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input);

    // The block of the fewest bytes for `input` in the same format: every block decodes alike, and this one is
    // never larger than encode's. An empty input gives an empty block.
    std::vector<std::uint8_t> encodeSmallest(std::span<const std::uint8_t> input);

private:
    std::unique_ptr<encoder::SearchTables> tables_;
    // Where each block is written before it is copied out at its size.
    std::vector<std::uint8_t> block_;
};

// The one-call forms, which make their search tables for the call.
std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input);
std::vector<std::uint8_t> encodeSmallestBlock(std::span<const std::uint8_t> input);

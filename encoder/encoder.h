// encodeBlock: packs one graphic into a compressed block of the store's format.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The block for `input`: a greedy parse that takes at each position the longest back-reference of the window,
// the farthest among equally long ones, or a literal. Its bytes are fixed by those rules, since every block's
// length moves all later graphics. An empty input gives an empty block. Holds no state between calls.
// Inputs are shorter than 2 GiB: the reinserter refuses, unread, any graphic file longer than the region could
// hold at the best ratio the block format allows (about 20 MiB; see store::smallestBlockSize).
std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input);

// The block of the fewest bytes for `input` in the same format: every block decodes alike, and this one is never
// larger than encodeBlock's. An empty input gives an empty block. Holds no state between calls.
std::vector<std::uint8_t> encodeSmallestBlock(std::span<const std::uint8_t> input);

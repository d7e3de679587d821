// The plain block encoder: every window position tried for every item. The reference that the encoder's
// oracle test and benchmark compare encodeBlock with; never part of the programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plain {

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

// The match at p (at least 1): s = p - window (or 0) up to p - 1 tried farthest first. Only a strictly longer
// match replaces the best, so the farthest of equally long ones wins; the first to reach the longest length
// ends the search. Length 0 when no match of the shortest length or more exists.
Match scan(std::span<const std::uint8_t> input, std::size_t p);

// How many bytes match at p from `distance` back, counted up to the longest length and the input's end; 0 when
// the distance is not one of p's window (1 to p, and at most the window's size).
std::size_t matchedAt(std::span<const std::uint8_t> input, std::size_t p, std::size_t distance);

// The greedy block with scan's match at every item.
std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input);

} // namespace plain

// Encoder::encode: the greedy parse, which takes at each position the farthest-first scan's choice.
#include "encoder/encoder.h"

#include "encoder/match.h"
#include "encoder/tables.h"
#include "encoder/writer.h"

#include <cstdint>
#include <span>
#include <vector>

std::vector<std::uint8_t> Encoder::encode(std::span<const std::uint8_t> input) {
    const auto n = static_cast<std::uint32_t>(input.size());
    if (n == 0) {
        return {};
    }
    encoder::FarthestFinder finder(*tables_, input);
    encoder::BlockWriter writer(block_, n);
    // Nothing lies before the first byte to refer to.
    writer.literal(input[0]);
    for (std::uint32_t p = 1; p < n;) {
        const encoder::Match match = finder.find(p);
        p += writer.item(match.length, match.distance, input[p]);
    }
    return writer.finish();
}

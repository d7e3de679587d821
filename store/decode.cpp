// decodeBytes: unpacks one compressed block, never reading outside the bytes it is given.
#include "store/format.h"
#include "store/store.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace store {

namespace {
// Back-references at least this far copy a word of this many bytes at a time.
constexpr std::size_t copyOverrun = 8;
} // namespace

DecodedBlock decodeBytes(std::span<const std::uint8_t> bytes, std::uint32_t unpackedSize) {
    DecodedBlock block;
    if (unpackedSize == 0) {
        return block;
    }
    // The output is made whole at once, with room for a word's overrun, and cut to what was produced when
    // decoding ends.
    std::vector<std::uint8_t>& out = block.output;
    out.resize(std::size_t{unpackedSize} + copyOverrun);
    std::size_t produced = 0;
    auto end = [&](BlockStatus status) {
        out.resize(produced);
        block.status = status;
        return std::move(block);
    };

    // Every read goes through this check, so the reads below may trust the bytes they take.
    std::size_t at = 0;
    auto take = [&](std::uint32_t count) {
        if (bytes.size() - at < count) {
            return false;
        }
        block.compressedLength += count;
        return true;
    };

    for (;;) {
        if (!take(1)) {
            return end(BlockStatus::PastImageEnd);
        }
        std::uint8_t flags = bytes[at++];
        for (int item = 0; item < itemsPerGroup; ++item, flags = static_cast<std::uint8_t>(flags << 1)) {
            if (flags & 0x80) {
                if (!take(2)) {
                    return end(BlockStatus::PastImageEnd);
                }
                const std::uint8_t first = bytes[at++];
                const std::uint8_t second = bytes[at++];
                const std::uint32_t length = referenceLength(first);
                const std::uint32_t distance = referenceDistance(first, second);
                if (length > 0 && (distance == 0 || distance > produced)) {
                    return end(BlockStatus::ReferenceBeforeStart);
                }
                // A last back-reference past the unpacked size is cut there.
                const std::size_t keep = std::min<std::size_t>(length, unpackedSize - produced);
                std::uint8_t* const to = out.data() + produced;
                const std::uint8_t* const from = to - distance;
                if (distance >= copyOverrun) {
                    // A word at a time, each read from bytes at least a word back, so written before: the last
                    // word may write up to copyOverrun - 1 bytes past the copy, which the next items or the final
                    // cut replace.
                    for (std::size_t k = 0; k < keep; k += copyOverrun) {
                        std::memcpy(to + k, from + k, copyOverrun);
                    }
                } else {
                    // Byte by byte: the copy reads bytes that it has just written, repeating the last `distance`.
                    for (std::size_t k = 0; k < keep; ++k) {
                        to[k] = from[k];
                    }
                }
                produced += keep;
            } else {
                if (!take(1)) {
                    return end(BlockStatus::PastImageEnd);
                }
                out[produced++] = bytes[at++];
            }
            if (produced >= unpackedSize) {
                return end(BlockStatus::Ok);
            }
        }
    }
}

} // namespace store

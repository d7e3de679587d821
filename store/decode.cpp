// decodeBlock: unpacks one compressed block, never reading outside the bytes it is given.
#include "rom/rom.h"
#include "store/store.h"

#include <algorithm>

namespace store {

DecodedBlock decodeBytes(std::span<const std::uint8_t> bytes, std::uint32_t unpackedSize) {
    DecodedBlock block;
    if (unpackedSize == 0) {
        return block;
    }
    std::vector<std::uint8_t>& out = block.output;
    out.reserve(unpackedSize);

    // Every read goes through this check, so the reads below may trust the bytes they take.
    std::size_t at = 0;
    auto take = [&](std::uint32_t count) {
        if (bytes.size() - at < count) {
            block.status = BlockStatus::PastImageEnd;
            return false;
        }
        block.compressedLength += count;
        return true;
    };

    for (;;) {
        if (!take(1)) {
            return block;
        }
        std::uint8_t flags = bytes[at++];
        for (int item = 0; item < itemsPerGroup; ++item, flags = static_cast<std::uint8_t>(flags << 1)) {
            if (flags & 0x80) {
                if (!take(2)) {
                    return block;
                }
                const std::uint8_t first = bytes[at++];
                const std::uint8_t second = bytes[at++];
                const std::uint32_t length = referenceLength(first);
                const std::uint32_t distance = referenceDistance(first, second);
                if (length > 0 && (distance == 0 || distance > out.size())) {
                    block.status = BlockStatus::ReferenceBeforeStart;
                    return block;
                }
                // One byte at a time: a distance below the length reads bytes this copy has just written.
                const std::size_t keep = std::min<std::size_t>(length, unpackedSize - out.size());
                const std::size_t from = out.size() - distance;
                for (std::size_t k = 0; k < keep; ++k) {
                    out.push_back(out[from + k]);
                }
            } else {
                if (!take(1)) {
                    return block;
                }
                out.push_back(bytes[at++]);
            }
            if (out.size() >= unpackedSize) {
                return block;
            }
        }
    }
}

DecodedBlock decodeBlock(Rom& rom, std::uint32_t blockAddress, std::uint32_t unpackedSize) {
    rom.seek(blockAddress, AddressMode::HiRom);
    const std::uint32_t left = rom.available();
    DecodedBlock block = decodeBytes({left ? rom.data.get() + rom.pos : nullptr, left}, unpackedSize);
    rom.pos += block.compressedLength;
    return block;
}

} // namespace store

// BlockWriter: lays items into a block as the store's format says, whichever parse chose them.
#pragma once

#include "store/format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace encoder {

// Groups of a flag byte and up to eight items, the group's first item in bit 7 and the bits below the last
// item 0. The first group's flag byte is reserved at once (a block with no item is empty), every later one only
// when an item comes for it, so none follows the last item. The block is written into `buffer`, grown when
// needed to the most a block of the input can take (every item a literal), and copied out at its own size at
// the end: the caller keeps the buffer for the next block.
class BlockWriter {
public:
    BlockWriter(std::vector<std::uint8_t>& buffer, std::size_t inputSize) : block_(buffer) {
        const std::size_t most = std::max<std::size_t>(1, inputSize + (inputSize + 7) / 8);
        if (block_.size() < most) {
            block_.resize(most);
        }
    }

    void literal(std::uint8_t byte) {
        item(0);
        block_[size_++] = byte;
    }
    void reference(std::uint32_t length, std::uint32_t distance) {
        item(1);
        block_[size_] = store::referenceFirstByte(length, distance);
        block_[size_ + 1] = store::referenceSecondByte(distance);
        size_ += 2;
    }
    // A parse's item: a back-reference of `length` bytes at `distance`, or, when length is 0, the literal `byte`.
    // Gives how many input bytes it stands for.
    std::uint32_t item(std::uint32_t length, std::uint32_t distance, std::uint8_t byte) {
        if (length > 0) {
            reference(length, distance);
            return length;
        }
        literal(byte);
        return 1;
    }
    // The block, its last flag byte completed; empty when no item was written.
    std::vector<std::uint8_t> finish() {
        if (count_ == 0) {
            return {};
        }
        block_[flagIndex_] = static_cast<std::uint8_t>(bits_ << (store::itemsPerGroup - count_));
        const auto end = block_.begin() + static_cast<std::ptrdiff_t>(size_);
        return std::vector<std::uint8_t>(block_.begin(), end);
    }

private:
    // count_ is 0 only before the first item; a later group is begun when its first item comes.
    void item(unsigned flag) {
        if (count_ == store::itemsPerGroup) {
            block_[flagIndex_] = static_cast<std::uint8_t>(bits_);
            flagIndex_ = size_++;
            bits_ = 0;
            count_ = 0;
        }
        bits_ = bits_ << 1 | flag;
        ++count_;
    }

    std::vector<std::uint8_t>& block_;
    std::size_t size_ = 1; // bytes of the block so far, the first flag byte's included
    std::size_t flagIndex_ = 0;
    unsigned bits_ = 0;
    int count_ = 0;
};

} // namespace encoder

// EncoderPool: the blocks of many graphics, made on a few threads, each with an Encoder of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace encoder {

// Which block an Encoder makes of a graphic: Encoder::encode's, or Encoder::encodeSmallest's.
enum class Parse { greedy, smallest };

// Graphics are handed over, as they arrive or all at once, and helper threads begin encoding them at once, in
// the order they were handed over; whoever takes a block that no helper has begun makes it itself, and while a
// helper makes it, makes the next one that nobody has begun. So each block is made once, a block depends on its
// graphic alone, and the blocks are the same with any number of threads, none included.
class EncoderPool {
public:
    // More threads gain little on a few hundred graphics, and each has its own search tables (a few hundred KB).
    static constexpr unsigned mostUsefulThreads = 4;

    // Blocks of `parse`, made by the taking thread and up to threads - 1 helpers. A helper that cannot start (no
    // thread, or no memory for its encoder) leaves its share to the others and the taker.
    EncoderPool(Parse parse, unsigned threads);
    // For tests: each thread encodes with what `makeEncode` gives it on that thread, which must give the same
    // block for the same bytes.
    using Encode = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;
    EncoderPool(std::function<Encode()> makeEncode, unsigned threads);
    // Ends the helpers once the blocks that they have begun are made; graphics not begun are never encoded.
    ~EncoderPool();
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    // Hands over a graphic, whose bytes stay in place while this object lasts; one handed over after the first
    // take is made when it is taken.
    void add(std::span<const std::uint8_t> graphic);
    // Hands over many at once, begun longest first, so that the threads end together.
    void add(std::span<const std::span<const std::uint8_t>> graphics);
    // The block of a graphic handed over (the same view), waiting for a helper that has begun it; one not handed
    // over, or already taken, is encoded by this call. Called from one thread only. An encode that threw fails
    // the take of its graphic alone, with its exception.
    std::vector<std::uint8_t> take(std::span<const std::uint8_t> graphic);
    // take for each graphic in turn.
    std::vector<std::vector<std::uint8_t>> takeAll(std::span<const std::span<const std::uint8_t>> graphics);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The blocks of `parse` for the graphics, in their order, made on up to `threads` threads: all handed over at once.
std::vector<std::vector<std::uint8_t>> encodeAll(std::span<const std::span<const std::uint8_t>> graphics, Parse parse,
                                                 unsigned threads);

} // namespace encoder

// EncoderPool: helper threads that encode the graphics handed over, and takers that make what nobody has begun.
#include "encoder/pool.h"

#include "encoder/encoder.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace encoder {

// Graphics are begun in the order they were handed over, by a helper or by the taking thread: whichever begins one
// makes its block, so each is made once, and a taker never waits for a graphic that no helper has begun.
struct EncoderPool::State {
    struct Item {
        std::span<const std::uint8_t> graphic;
        std::vector<std::uint8_t> block;
        std::exception_ptr failure;
        bool begun = false;
        bool done = false;
        bool taken = false;
    };

    std::function<Encode()> makeEncode;
    std::mutex lock;
    std::condition_variable work;  // helpers wait here for graphics to begin, or the end
    std::condition_variable ready; // the taker waits here for a block
    std::deque<Item> items;        // a deque: an item stays in place while others are handed over
    std::size_t next = 0;          // those below it are begun
    bool taking = false;           // the taking has begun: no more graphics are handed over
    bool stopping = false;
    std::vector<std::thread> helpers;
    Encode own; // the taking thread's, made when it first encodes

    // The first graphic handed over and not begun, or items.size() when there is none; under the lock.
    std::size_t firstNotBegun() {
        while (next < items.size() && items[next].begun) {
            ++next;
        }
        return next;
    }

    // Makes the block of graphic k, which it has begun, with `encode`, and says it is done. The graphic's view is
    // taken under the lock, as others may be handed over meanwhile.
    void make(std::size_t k, std::span<const std::uint8_t> graphic, const Encode& encode) {
        std::vector<std::uint8_t> block;
        std::exception_ptr failure;
        try {
            block = encode(graphic);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard held(lock);
        items[k].block = std::move(block);
        items[k].failure = failure;
        items[k].done = true;
        ready.notify_one();
    }

    void help() {
        Encode encode;
        try {
            encode = makeEncode();
        } catch (...) {
            return; // the graphics that this helper would have begun are made by the others, or by the taker
        }
        for (;;) {
            std::unique_lock held(lock);
            if (firstNotBegun() == items.size()) {
                // Once the taking has begun, no graphic comes any more: the helper ends rather than sleep until
                // the object does, which would have to wake it.
                if (taking) {
                    return;
                }
                work.wait(held, [this] { return stopping || taking || firstNotBegun() < items.size(); });
            }
            if (stopping || firstNotBegun() == items.size()) {
                return;
            }
            const std::size_t k = next;
            items[k].begun = true;
            const std::span<const std::uint8_t> graphic = items[k].graphic;
            held.unlock();
            make(k, graphic, encode);
        }
    }
};

namespace {

// Each thread's encode: the parse of an Encoder of that thread's own, so that no search tables are shared.
std::function<EncoderPool::Encode()> encodersOf(Parse parse) {
    return [parse]() -> EncoderPool::Encode {
        auto encoder = std::make_shared<Encoder>();
        if (parse == Parse::greedy) {
            return [encoder](std::span<const std::uint8_t> graphic) { return encoder->encode(graphic); };
        }
        return [encoder](std::span<const std::uint8_t> graphic) { return encoder->encodeSmallest(graphic); };
    };
}

} // namespace

EncoderPool::EncoderPool(Parse parse, unsigned threads) : EncoderPool(encodersOf(parse), threads) {}

EncoderPool::EncoderPool(std::function<Encode()> makeEncode, unsigned threads) : state_(std::make_unique<State>()) {
    state_->makeEncode = std::move(makeEncode);
    const unsigned helpers = threads > 1 ? threads - 1 : 0;
    state_->helpers.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            state_->helpers.emplace_back([state = state_.get()] { state->help(); });
        } catch (const std::system_error&) {
            break; // fewer helpers, or none: the taker makes what they do not
        }
    }
}

EncoderPool::~EncoderPool() {
    {
        const std::lock_guard held(state_->lock);
        state_->stopping = true;
        state_->work.notify_all();
    }
    for (std::thread& helper : state_->helpers) {
        helper.join();
    }
}

void EncoderPool::add(std::span<const std::uint8_t> graphic) {
    const std::lock_guard held(state_->lock);
    if (!state_->taking) {
        state_->items.push_back(State::Item{graphic, {}, {}});
        state_->work.notify_one();
    }
}

void EncoderPool::add(std::span<const std::span<const std::uint8_t>> graphics) {
    std::vector<std::span<const std::uint8_t>> longestFirst(graphics.begin(), graphics.end());
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    const std::lock_guard held(state_->lock);
    if (!state_->taking) {
        for (const std::span<const std::uint8_t> graphic : longestFirst) {
            state_->items.push_back(State::Item{graphic, {}, {}});
        }
        state_->work.notify_all();
    }
}

std::vector<std::uint8_t> EncoderPool::take(std::span<const std::uint8_t> graphic) {
    State& state = *state_;
    std::unique_lock held(state.lock);
    if (!state.taking) {
        state.taking = true;
        state.work.notify_all();
    }
    std::size_t k = 0;
    while (k < state.items.size() && (state.items[k].taken || state.items[k].graphic.data() != graphic.data() ||
                                      state.items[k].graphic.size() != graphic.size())) {
        ++k;
    }
    if (k == state.items.size()) {
        held.unlock();
        if (!state.own) {
            state.own = state.makeEncode();
        }
        return state.own(graphic);
    }
    State::Item& item = state.items[k];
    item.taken = true;
    // Until the block is done, the taker makes it, or the next graphic that no helper has begun.
    while (!item.done) {
        const std::size_t begin = item.begun ? state.firstNotBegun() : k;
        if (begin == state.items.size()) {
            state.ready.wait(held, [&item] { return item.done; });
            break;
        }
        if (!state.own) {
            held.unlock();
            state.own = state.makeEncode();
            held.lock();
            continue;
        }
        state.items[begin].begun = true;
        const std::span<const std::uint8_t> next = state.items[begin].graphic;
        held.unlock();
        state.make(begin, next, state.own);
        held.lock();
    }
    if (item.failure) {
        std::rethrow_exception(item.failure);
    }
    return std::move(item.block);
}

std::vector<std::vector<std::uint8_t>> EncoderPool::takeAll(std::span<const std::span<const std::uint8_t>> graphics) {
    std::vector<std::vector<std::uint8_t>> blocks;
    blocks.reserve(graphics.size());
    for (const std::span<const std::uint8_t> graphic : graphics) {
        blocks.push_back(take(graphic));
    }
    return blocks;
}

std::vector<std::vector<std::uint8_t>> encodeAll(std::span<const std::span<const std::uint8_t>> graphics, Parse parse,
                                                 unsigned threads) {
    EncoderPool pool(parse, threads);
    pool.add(graphics);
    return pool.takeAll(graphics);
}

} // namespace encoder

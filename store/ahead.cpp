// EncodeAhead: blocks encoded on helper threads while the graphics are still being read.
#include "store/store.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace store {

// Graphics are begun in the order they were handed over, by a helper or by the taking thread: whichever begins one
// makes its block, so each is made once, and a taker never waits for a graphic that no helper has begun.
struct EncodeAhead::State {
    struct Item {
        Graphic graphic;
        std::vector<std::uint8_t> block;
        std::exception_ptr failure;
        bool begun = false;
        bool done = false;
        bool taken = false;
    };

    MakeEncode makeEncode;
    std::mutex lock;
    std::condition_variable work;  // helpers wait here for graphics to begin, or the end
    std::condition_variable ready; // the taker waits here for a block
    std::array<Item, graphicCount> items{};
    std::size_t added = 0; // graphics handed over
    std::size_t next = 0;  // those below it are begun
    bool taking = false;   // the taking has begun: no more graphics are handed over
    bool stopping = false;
    std::vector<std::thread> helpers;
    Encode own; // the taking thread's, made when it first encodes

    // The first graphic handed over and not begun, or `added` when there is none; under the lock.
    std::size_t firstNotBegun() {
        while (next < added && items[next].begun) {
            ++next;
        }
        return next;
    }

    // Makes graphic k's block with `encode`, which it has begun, and says it is done.
    void make(std::size_t k, const Encode& encode) {
        std::vector<std::uint8_t> block;
        std::exception_ptr failure;
        try {
            block = encode(items[k].graphic);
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
            if (firstNotBegun() == added) {
                // Once the taking has begun, no graphic comes any more: the helper ends rather than sleep until
                // the object does, which would have to wake it.
                if (taking) {
                    return;
                }
                work.wait(held, [this] { return stopping || taking || firstNotBegun() < added; });
            }
            if (stopping || firstNotBegun() == added) {
                return;
            }
            const std::size_t k = next;
            items[k].begun = true;
            held.unlock();
            make(k, encode);
        }
    }
};

EncodeAhead::EncodeAhead(MakeEncode makeEncode, unsigned helpers) : state_(std::make_unique<State>()) {
    state_->makeEncode = std::move(makeEncode);
    state_->helpers.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            state_->helpers.emplace_back([state = state_.get()] { state->help(); });
        } catch (const std::system_error&) {
            break; // fewer helpers, or none: the taker makes what they do not
        }
    }
}

EncodeAhead::~EncodeAhead() {
    {
        const std::lock_guard held(state_->lock);
        state_->stopping = true;
        state_->work.notify_all();
    }
    for (std::thread& helper : state_->helpers) {
        helper.join();
    }
}

void EncodeAhead::add(Graphic graphic) {
    const std::lock_guard held(state_->lock);
    if (state_->added < state_->items.size()) {
        state_->items[state_->added++].graphic = graphic;
        state_->work.notify_one();
    }
}

std::vector<std::uint8_t> EncodeAhead::take(Graphic graphic) {
    State& state = *state_;
    std::unique_lock held(state.lock);
    if (!state.taking) {
        state.taking = true;
        state.work.notify_all();
    }
    std::size_t k = 0;
    while (k < state.added && (state.items[k].taken || state.items[k].graphic.data() != graphic.data() ||
                               state.items[k].graphic.size() != graphic.size())) {
        ++k;
    }
    if (k == state.added) {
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
        if (begin == state.added) {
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
        held.unlock();
        state.make(begin, state.own);
        held.lock();
    }
    if (item.failure) {
        std::rethrow_exception(item.failure);
    }
    return std::move(item.block);
}

} // namespace store

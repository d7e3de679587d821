// inParallel: the numbers 0 .. count - 1 handed out to a few threads, the calling one among them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace store {

// Calls task(k) once for each k in 0 .. count - 1 on up to `threads` threads, the calling one among them, each
// with its own task made by makeTask() on that thread; the numbers are handed out in rising order as the threads
// ask for them. Returns when every call has ended. When a call (or makeTask) throws, no number is handed out any
// more and the first exception caught is thrown again here, after the other threads have ended. When the system
// starts fewer threads than asked, fewer do the work.
template <class MakeTask> void inParallel(std::size_t count, unsigned threads, const MakeTask& makeTask) {
    if (count == 0) {
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            auto task = makeTask();
            for (std::size_t k = next++; k < count; k = next++) {
                task(k);
            }
        } catch (...) {
            next = count;
            const std::lock_guard lock(failureLock);
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    helpers.reserve(wanted);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace store

// The threads of a packing follow the processors that the process may run on, as taskset or a container's limit
// leaves them, not the processors that the machine has.
#include "encoder/pool.h"
#include "platform/platform.h"
#include "reinserter/reinserter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>

namespace {

// The first `count` processors of `allowed`.
cpu_set_t firstOf(const cpu_set_t& allowed, int count) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &some);
        }
    }
    return some;
}

TEST(UsableProcessors, AreThoseThatTheProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int processors = CPU_COUNT(&allowed);
    for (const int count : {1, 2, 3, processors}) {
        if (count > processors) {
            continue;
        }
        SCOPED_TRACE(count);
        const cpu_set_t some = firstOf(allowed, count);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(platform::usableProcessors(), static_cast<unsigned>(count));
        EXPECT_EQ(packingThreads(), std::min(static_cast<unsigned>(count), encoder::EncoderPool::mostUsefulThreads));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
}

} // namespace

// InstructionCounter: the instructions the benchmark's own thread runs in user mode, from the processor's
// counter where the system offers one (Linux perf events), for figures that a busy machine does not blur.
#pragma once

#include <cstdint>
#include <optional>

#if defined(__linux__)
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#endif

class InstructionCounter {
public:
#if defined(__linux__)
    InstructionCounter() {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    void begin() {
        if (fd_ >= 0) {
            ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
            ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
        }
    }
    // The instructions since begin(), or nothing when the system gives no counter.
    std::optional<std::uint64_t> end() {
        if (fd_ < 0) {
            return std::nullopt;
        }
        ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        std::uint64_t count = 0;
        if (read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
            return std::nullopt;
        }
        return count;
    }

private:
    int fd_ = -1;
#else
    void begin() {}
    std::optional<std::uint64_t> end() {
        return std::nullopt;
    }
#endif
};

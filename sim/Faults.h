#pragma once
// Faults a test injects into one emulated receiver. They hold until changed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace ite::sim {

// Key of ioctlErrors that makes every request fail.
inline constexpr unsigned long kEveryRequest = 0;

struct Faults {
    // Non-zero: open fails with this errno.
    int openError = 0;
    // The next opens hand out descriptor 0.
    bool openGivesDescriptorZero = false;
    // The ioctl call fails with this errno, by request number (or
    // kEveryRequest); the request is not served.
    std::map<unsigned long, int> ioctlErrors;
    // The request is served but its record carries this driver error code,
    // by request number (requests without an error field ignore it).
    std::map<unsigned long, uint64_t> driverErrors;
    // The request of this number is served `served` more times, then fails
    // with this errno like ioctlErrors: a device that breaks in the middle
    // of a sequence of requests.
    struct FailAfter {
        unsigned long request = 0;
        unsigned served = 0;
        int error = 0;
    };
    std::optional<FailAfter> failAfter;
    // Non-zero: read fails with this errno.
    int readError = 0;
    // A read returns at most this many bytes; 0 makes every read return 0.
    std::optional<std::size_t> readLimit;
    // A read waits, delivering nothing, until this fault is cleared (then it
    // reads as usual) or for this long on the process clock (then it returns
    // 0): a stream that stalls while the tuner keeps its lock.
    std::optional<std::chrono::milliseconds> readBlock;
};

} // namespace ite::sim

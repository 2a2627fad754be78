#pragma once
// Counts a stream's frames in windows of at least one second and remembers,
// for the stream's whole life, whether one window ran faster than the limit.

#include <cstdint>
#include <limits>

namespace ite::aux {

class FramesFrequencyWatcher {
public:
    explicit FramesFrequencyWatcher(int limit);

    // One frame arrived now (on the process's monotonic clock).
    void gotFrame();
    bool isOverflow() const { return overflow_; }

private:
    static constexpr int64_t kNoWindow = std::numeric_limits<int64_t>::max();

    int32_t limit_;
    int32_t frames_ = 0;
    // Steady-clock nanoseconds.
    int64_t windowStart_ = kNoWindow;
    bool overflow_ = false;
};

} // namespace ite::aux

#pragma once
// Tells where a stream's timestamps leave a hole: a frame more than kFrames
// frame periods after the latest one before it, as when the plug-in lost
// frames without marking the next. Frames come in decode order with
// presentation times, which B-frames move back and forth by a few periods,
// so the hole is measured from the latest time, and the period is the
// smallest step between recent frames.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvhost {

class TimestampGap {
public:
    // More than B-frames move a presentation time by.
    static constexpr int64_t kFrames = 5;
    // The frame period until the timestamps tell: 25 fps.
    static constexpr int64_t kDefaultPeriodUs = 40'000;

    // True when the frame of this timestamp (microseconds) comes after a
    // hole; the first frame does not.
    bool after(uint64_t timestamp);
    // A new stream: the next frame is a first one.
    void reset();

private:
    int64_t period() const;

    bool started_ = false;
    uint64_t previous_ = 0;
    uint64_t latest_ = 0;
    // The steps between the latest frames, a ring; 0 where none yet.
    std::array<int64_t, 16> steps_ {};
    std::size_t nextStep_ = 0;
};

} // namespace qvhost

#pragma once
// The running figures of one encoder's stream, written by its reader thread
// and read by the status view and the summary.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/Mutex.h"

namespace qvhost {

class StreamFigures {
public:
    using Clock = std::chrono::steady_clock;

    struct Snapshot {
        uint64_t frames = 0;
        uint64_t bytes = 0;
        uint64_t dropMarks = 0; // frames that came with the dropped-before flag
        uint64_t readerReopens = 0;
        uint64_t misses = 0; // getNextData calls that ended without a frame
        std::optional<Clock::duration> firstFrameAfter; // from the run's start
        std::optional<Clock::duration> lastFrameAfter;
    };

    explicit StreamFigures(Clock::time_point runStart);

    // Records a frame that has been written; returns true for the first one.
    bool frame(uint64_t size, bool dropMark);
    void readerReopened();
    void missed();
    Snapshot snapshot() const;

    // Frames per second and kbit/s over the whole stream, first frame to last.
    static double framesPerSecond(const Snapshot& s);
    static double kbitPerSecond(const Snapshot& s);

private:
    const Clock::time_point runStart_;
    // Guards figures_.
    mutable ite::Mutex mutex_;
    Snapshot figures_ GUARDED_BY(mutex_);
};

} // namespace qvhost

#pragma once
// The account of one stream in the soak: every frame the host was handed is
// placed in the fixture's loop; the positions it skipped are frames that
// were sent and never delivered.

#include <chrono>
#include <cstdint>
#include <optional>

#include "host/soak/FixtureFrames.h"
#include "platform/Mutex.h"

namespace soak {

class FrameTally {
public:
    using Clock = std::chrono::steady_clock;

    struct Figures {
        // Frames handed to the host.
        uint64_t delivered = 0;
        // Frames sent after the stream's first delivered one that never came.
        uint64_t lost = 0;
        // Delivered frames that are no frame of the fixture: damaged on the
        // way.
        uint64_t unmatched = 0;
        // Frames the plug-in marked as following dropped ones.
        uint64_t afterGap = 0;
        std::optional<Clock::time_point> first;
        std::optional<Clock::time_point> last;
        // The time stamps of the first and the last delivered frame, in
        // microseconds.
        uint64_t firstTimestampUs = 0;
        uint64_t lastTimestampUs = 0;
        // Sent from the first delivered frame to the last one, both
        // included.
        uint64_t sent() const { return delivered + lost; }
    };

    explicit FrameTally(const FixtureFrames& fixture);

    // timestampUs is the packet's time stamp (from its PTS): it tells how
    // many whole loops a long gap spans.
    void frame(const uint8_t* data, std::size_t size, uint64_t timestampUs, bool afterGap, Clock::time_point now);
    Figures figures() const;

private:
    const FixtureFrames& fixture_;
    // Guards figures_ and position_: the stream thread counts, the soak's
    // main thread reads.
    mutable ite::Mutex mutex_;
    Figures figures_ GUARDED_BY(mutex_);
    std::optional<std::size_t> position_ GUARDED_BY(mutex_);
};

} // namespace soak

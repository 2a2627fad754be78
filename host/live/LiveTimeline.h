#pragma once
// The presentation and decode times one stream's fragmented MP4 is muxed
// with, in nanoseconds from the stream's start. Frames come in decode order
// with only the plug-in's presentation timestamps; the muxer needs decode
// times that rise with every frame and never pass their frame's
// presentation time. Decode times advance by one frame period a frame (the
// smallest step between recent timestamps), so that every sample lasts a
// frame, start kReorder behind the presentation times, and are pulled back
// under a presentation time or forward to kReorder behind it where the
// stream leaves the pattern (a B-frame, lost frames). Where the timestamps
// jump (a reloaded receiver, a clock step) the line goes on one frame after
// the latest frame, so that a player never sees time go back or a long hole.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvhost {

class LiveTimeline {
public:
    // More than B-frames reorder by.
    static constexpr int64_t kReorder = 500'000'000;
    // A timestamp further than this from the previous one starts a new line.
    static constexpr int64_t kMaxJump = 2'000'000'000;
    // The frame period until the timestamps tell: 25 fps.
    static constexpr int64_t kDefaultPeriod = 40'000'000;

    struct Times {
        int64_t pts = 0;
        int64_t dts = 0;
        bool newLine = false; // the first frame, or the first after a jump
    };

    // The times of the next frame in decode order, by its plug-in timestamp
    // (microseconds).
    Times place(uint64_t timestamp);

private:
    int64_t period() const;
    void notePeriod(int64_t step);

    bool started_ = false;
    uint64_t anchorTimestamp_ = 0;
    int64_t anchorPts_ = 0;
    uint64_t lastTimestamp_ = 0;
    int64_t lastDts_ = 0;
    int64_t latestPts_ = 0;
    // The steps between the latest timestamps, a ring; 0 where none yet.
    std::array<int64_t, 32> steps_ {};
    std::size_t nextStep_ = 0;
};

} // namespace qvhost

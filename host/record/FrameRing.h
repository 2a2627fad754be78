#pragma once
// The last frames of one encoder in memory, for a clip's pre-roll: at least
// span of them, from the keyframe at or before that span on, and never more
// than maxBytes (the oldest go first). Used on the encoder's thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace qvhost {

class FrameRing {
public:
    struct Frame {
        std::vector<uint8_t> data;
        int64_t timestamp; // microseconds since the Unix epoch
        bool keyframe;
    };

    FrameRing(std::chrono::microseconds span, std::size_t maxBytes);

    void push(const uint8_t* data, std::size_t size, int64_t timestamp, bool keyframe);
    // The frames from the last keyframe at or before fromUs on (from the
    // oldest keyframe when none is that old).
    std::vector<Frame> from(int64_t fromUs) const;

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return frames_.size(); }
    // The first frame's timestamp; 0 when empty.
    int64_t oldest() const { return frames_.empty() ? 0 : frames_.front().timestamp; }

private:
    void pop(std::size_t n);

    const std::chrono::microseconds span_;
    const std::size_t maxBytes_;
    std::deque<Frame> frames_;
    std::size_t bytes_ = 0;
};

} // namespace qvhost

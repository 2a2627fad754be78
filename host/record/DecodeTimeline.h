#pragma once
// Decode times for frames that come in decode order with presentation
// times, as an encoder with B-frames sends them: strictly increasing and
// never after the frame's presentation time, so that a file keeps the
// camera's timing. Frames are given in batches (a group of pictures, or what
// of it fits a fragment); the first batch of a segment fixes the reorder
// delay.

#include <cstdint>
#include <optional>
#include <vector>

namespace qvhost {

class DecodeTimeline {
public:
    struct Times {
        int64_t presentation;
        int64_t decode;
    };

    // Times of one batch, in its order. A presentation time that would need
    // a decode time at or before the previous one (timestamps that repeat)
    // is moved up to its decode time.
    std::vector<Times> assign(const std::vector<int64_t>& presentation);
    // The decode time the next batch's first frame will have, given its
    // presentation time: what the last frame of this batch lasts until.
    int64_t promiseNext(int64_t presentation);
    // A new segment: the next batch starts afresh.
    void reset();

private:
    bool started_ = false;
    int64_t delay_ = 0;
    int64_t lastDecode_ = 0;
    std::optional<int64_t> promised_;
};

} // namespace qvhost

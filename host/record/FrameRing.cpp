#include "host/record/FrameRing.h"

namespace qvhost {

FrameRing::FrameRing(std::chrono::microseconds span, std::size_t maxBytes)
    : span_(span)
    , maxBytes_(maxBytes)
{
}

void FrameRing::pop(std::size_t n)
{
    for (std::size_t i = 0; i < n && !frames_.empty(); ++i) {
        bytes_ -= frames_.front().data.size();
        frames_.pop_front();
    }
}

void FrameRing::push(const uint8_t* data, std::size_t size, int64_t timestamp, bool keyframe)
{
    frames_.push_back({ std::vector<uint8_t>(data, data + size), timestamp, keyframe });
    bytes_ += size;
    // Whole groups of pictures go while the next one still starts early
    // enough to cover the span.
    const int64_t cutoff = timestamp - span_.count();
    for (;;) {
        std::size_t next = 1;
        while (next < frames_.size() && !frames_[next].keyframe)
            ++next;
        if (next >= frames_.size() || frames_[next].timestamp > cutoff)
            break;
        pop(next);
    }
    while (bytes_ > maxBytes_ && !frames_.empty())
        pop(1);
}

std::vector<FrameRing::Frame> FrameRing::from(int64_t fromUs) const
{
    std::size_t start = frames_.size();
    for (std::size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i].keyframe && (start == frames_.size() || frames_[i].timestamp <= fromUs))
            start = i;
    return std::vector<Frame>(frames_.begin() + static_cast<std::ptrdiff_t>(start), frames_.end());
}

} // namespace qvhost

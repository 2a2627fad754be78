#include "host/rtsp/ClientTimeline.h"

#include <algorithm>

namespace qvhost {

namespace {

int64_t nanosecondsBetween(uint64_t from, uint64_t to)
{
    return (to >= from ? static_cast<int64_t>(to - from) : -static_cast<int64_t>(from - to)) * 1000;
}

int64_t lineStart(int64_t now)
{
    return std::max<int64_t>(now - ClientTimeline::kMargin, 0);
}

} // namespace

void ClientTimeline::anchor(const SharedFrame& frame, int64_t pts)
{
    anchored_ = true;
    anchorTimestamp_ = frame.timestamp;
    anchorPts_ = pts;
}

std::vector<int64_t> ClientTimeline::replay(const std::vector<SharedFrame>& frames, int64_t now)
{
    std::vector<int64_t> times;
    if (frames.empty())
        return times;
    const auto byTimestamp = [](const SharedFrame& a, const SharedFrame& b) { return a.timestamp < b.timestamp; };
    const uint64_t first = std::min_element(frames.begin(), frames.end(), byTimestamp)->timestamp;
    const int64_t start = lineStart(now);
    times.reserve(frames.size());
    for (const SharedFrame& frame : frames)
        times.push_back(start + nanosecondsBetween(first, frame.timestamp) / kReplaySqueeze);
    const auto newest = std::max_element(frames.begin(), frames.end(), byTimestamp);
    anchor(*newest, times[static_cast<std::size_t>(newest - frames.begin())]);
    return times;
}

int64_t ClientTimeline::live(const SharedFrame& frame, int64_t now)
{
    if (anchored_) {
        const int64_t pts = anchorPts_ + nanosecondsBetween(anchorTimestamp_, frame.timestamp);
        if (pts <= now && pts >= now - kMaxBehind)
            return std::max<int64_t>(pts, 0);
    }
    anchor(frame, lineStart(now));
    return anchorPts_;
}

} // namespace qvhost

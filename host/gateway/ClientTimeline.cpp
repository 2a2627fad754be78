#include "host/gateway/ClientTimeline.h"

#include <algorithm>

namespace qvhost {

namespace {

int64_t microsecondsBetween(uint64_t from, uint64_t to)
{
    return to >= from ? static_cast<int64_t>(to - from) : -static_cast<int64_t>(from - to);
}

} // namespace

void ClientTimeline::anchor(const SharedFrame& frame, int64_t pts)
{
    anchored_ = true;
    anchorTimestamp_ = frame.timestamp;
    anchorPts_ = pts;
    anchorDelivered_ = frame.deliveredAt;
}

std::vector<int64_t> ClientTimeline::replay(const std::vector<SharedFrame>& frames)
{
    std::vector<int64_t> times;
    if (frames.empty())
        return times;
    const auto byTimestamp = [](const SharedFrame& a, const SharedFrame& b) { return a.timestamp < b.timestamp; };
    const uint64_t first = std::min_element(frames.begin(), frames.end(), byTimestamp)->timestamp;
    times.reserve(frames.size());
    for (const SharedFrame& frame : frames)
        times.push_back(kStart + microsecondsBetween(first, frame.timestamp) * 1000 / kReplaySqueeze);
    const auto newest = std::max_element(frames.begin(), frames.end(), byTimestamp);
    anchor(*newest, times[static_cast<std::size_t>(newest - frames.begin())]);
    return times;
}

int64_t ClientTimeline::live(const SharedFrame& frame)
{
    if (!anchored_) {
        anchor(frame, kStart);
        return kStart;
    }
    const int64_t byTimestamp = anchorPts_ + microsecondsBetween(anchorTimestamp_, frame.timestamp) * 1000;
    const int64_t byDelivery
        = anchorPts_ + std::chrono::duration_cast<std::chrono::nanoseconds>(frame.deliveredAt - anchorDelivered_).count();
    if (byTimestamp - byDelivery > kMaxDrift.count() || byDelivery - byTimestamp > kMaxDrift.count()) {
        anchor(frame, std::max<int64_t>(byDelivery, 0));
        return anchorPts_;
    }
    return std::max<int64_t>(byTimestamp, 0);
}

} // namespace qvhost

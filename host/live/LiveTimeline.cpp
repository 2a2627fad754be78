#include "host/live/LiveTimeline.h"

#include <algorithm>

namespace qvhost {

namespace {

int64_t nanosecondsBetween(uint64_t from, uint64_t to)
{
    return (to >= from ? static_cast<int64_t>(to - from) : -static_cast<int64_t>(from - to)) * 1000;
}

} // namespace

int64_t LiveTimeline::period() const
{
    int64_t smallest = 0;
    for (const int64_t step : steps_)
        if (step > 0 && (smallest == 0 || step < smallest))
            smallest = step;
    return smallest ? smallest : kDefaultPeriod;
}

void LiveTimeline::notePeriod(int64_t step)
{
    // Under a millisecond is no frame period: a repeated timestamp.
    if (step < 1'000'000)
        return;
    steps_[nextStep_] = step;
    nextStep_ = (nextStep_ + 1) % steps_.size();
}

LiveTimeline::Times LiveTimeline::place(uint64_t timestamp)
{
    if (!started_) {
        started_ = true;
        anchorTimestamp_ = lastTimestamp_ = timestamp;
        anchorPts_ = latestPts_ = kReorder;
        lastDts_ = 0;
        return { kReorder, 0, true };
    }
    bool newLine = false;
    int64_t pts = anchorPts_ + nanosecondsBetween(anchorTimestamp_, timestamp);
    const int64_t jump = nanosecondsBetween(lastTimestamp_, timestamp);
    // A frame shown before the previous frame's decode time reorders by more
    // than any encoder does: its timestamps are not of this line.
    if (jump > kMaxJump || jump < -kMaxJump || pts <= lastDts_) {
        newLine = true;
        anchorTimestamp_ = timestamp;
        anchorPts_ = std::max(latestPts_ + period(), lastDts_ + kReorder);
        pts = anchorPts_;
    } else {
        notePeriod(jump < 0 ? -jump : jump);
    }
    int64_t dts = lastDts_ + period();
    if (dts > pts)
        dts = std::max(lastDts_ + 1, pts);
    else if (dts < pts - 2 * kReorder)
        dts = pts - kReorder;
    lastTimestamp_ = timestamp;
    lastDts_ = dts;
    latestPts_ = std::max(latestPts_, pts);
    return { pts, dts, newLine };
}

} // namespace qvhost

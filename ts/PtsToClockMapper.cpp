#include "ts/PtsToClockMapper.h"

#include <cstdlib>

#include "ts/TimeSynchronizationData.h"

namespace {

// PTS values are the low 32 bits of the 33-bit stamp; only their differences
// count, taken with 32-bit wrap-around so that the stamp's wrap is one tick.
int32_t wrappingDiff(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t wrappingSum(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

PtsToClockMapper::PtsToClockMapper(int frequency, TimeSynchronizationData* data, int sourceId)
    : frequency_(frequency)
    , data_(data)
    , sourceId_(sourceId == -1 ? std::rand() : sourceId)
{
}

void PtsToClockMapper::updateTimeMapping(int pts, long localTimeUs)
{
    basePts_ = pts;
    baseLocalTime_ = localTimeUs;
    baseTime_ = localTimeUs + data_->localToSourceTimeShift();
}

long PtsToClockMapper::getTimestamp(int pts)
{
    if (!initialized_) {
        prevPts_ = pts;
        initialized_ = true;
    }
    // A changed shift keeps the anchor and moves its time.
    while (data_->modificationSequence() != seenSequence_) {
        updateTimeMapping(basePts_, baseLocalTime_);
        seenSequence_ = data_->modificationSequence();
    }

    const int32_t step = wrappingDiff(pts, prevPts_);
    if (std::llabs(step) > kMaxPtsStep)
        basePts_ = wrappingSum(basePts_, wrappingDiff(step, kDiscontinuityStep));
    prevPts_ = pts;

    return int64_t { wrappingDiff(pts, basePts_) } * 1000000 / frequency_ + baseTime_;
}

#pragma once
// Turns 90 kHz presentation time stamps into microsecond timestamps: one PTS
// is anchored to one local clock reading and later stamps advance by PTS
// differences from there. Large PTS jumps are taken as discontinuities, so
// the timestamps never jump with them.

#include <cstdint>

class PtsToClockMapper {
public:
    // A clock shift shared between mappers; defined in
    // ts/TimeSynchronizationData.h.
    class TimeSynchronizationData;

    // A sourceId of -1 is replaced by a random one.
    PtsToClockMapper(int frequency, TimeSynchronizationData* data, int sourceId);

    // Anchors pts to localTimeUs (plus the shift in force now).
    void updateTimeMapping(int pts, long localTimeUs);
    // The timestamp in microseconds for pts.
    long getTimestamp(int pts);

    // PTS jumps beyond this many ticks (0.7 s at 90 kHz) are discontinuities.
    static constexpr int64_t kMaxPtsStep = 63000;

private:
    // Across a discontinuity the new PTS is placed this many ticks after the
    // previous one (one frame at 30 fps).
    static constexpr int32_t kDiscontinuityStep = 3000;

    int64_t frequency_;
    TimeSynchronizationData* data_;
    int sourceId_;
    int32_t prevPts_ = 0;
    int32_t basePts_ = 0;
    int64_t baseTime_ = 0;
    int64_t baseLocalTime_ = 0;
    int64_t seenSequence_ = 0;
    bool initialized_ = false;
};

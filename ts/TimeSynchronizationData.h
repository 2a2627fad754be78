#pragma once
// A local-to-source clock shift that several mappers share and that may be
// changed while they run; every change bumps a sequence number, which tells
// the mappers to apply the new shift at their next stamp.

#include <QMutex>

#include "ts/PtsToClockMapper.h"

class PtsToClockMapper::TimeSynchronizationData {
public:
    // Out of line, so that the library exports it to hosts that construct one.
    TimeSynchronizationData();
    TimeSynchronizationData(const TimeSynchronizationData&) = delete;
    TimeSynchronizationData& operator=(const TimeSynchronizationData&) = delete;

    // Sets the shift to first - second.
    void mapLocalTimeToSourceAbsoluteTime(long first, long second);
    long localToSourceTimeShift() const;
    long modificationSequence() const;

private:
    // Guards shift_ and sequence_; each access takes it once.
    mutable QMutex mutex_;
    int64_t shift_ = 0;
    int64_t sequence_ = 1;
};

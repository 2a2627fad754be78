#pragma once
// The PTS-to-clock state of one video PID: a mapper with its own clock
// shift, and the drift beyond which a frame re-anchors the mapper on the
// local clock.

#include <cstdint>

#include "ts/PtsToClockMapper.h"
#include "ts/TimeSynchronizationData.h"

namespace ite {

class PtsTime {
public:
    static constexpr int64_t kMaxDriftUs = 150000;

    PtsTime();
    // The mapper points into this object.
    PtsTime(const PtsTime&) = delete;
    PtsTime& operator=(const PtsTime&) = delete;

    // Wall-clock microseconds for a frame with this PTS. A stamp further
    // than the maximum drift from the system clock re-anchors the mapper on
    // the clock, so the first frame of a stream gets the current time.
    int64_t timestamp(uint32_t pts);

    PtsToClockMapper::TimeSynchronizationData& syncData() { return syncData_; }

private:
    PtsToClockMapper::TimeSynchronizationData syncData_;
    PtsToClockMapper mapper_;
    int64_t maxDrift_ = kMaxDriftUs;
};

} // namespace ite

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

    // Wall-clock microseconds for a frame with this PTS, which is presented
    // decodeLead ticks after it is decoded. Frames arrive in decode order,
    // ahead of their decoding by a steady margin, while their presentation
    // times run back and forth with the reordering of B-frames: so it is
    // the decode time that is held against the system clock. One further
    // than the maximum drift from it re-anchors the mapper there, so the
    // first frame of a stream is decoded at the current time. A lead
    // beyond the mapper's discontinuity step is no reordering: the frame
    // counts as decoded when presented.
    int64_t timestamp(uint32_t pts, uint32_t decodeLead = 0);

    PtsToClockMapper::TimeSynchronizationData& syncData() { return syncData_; }

private:
    PtsToClockMapper::TimeSynchronizationData syncData_;
    PtsToClockMapper mapper_;
    int64_t maxDrift_ = kMaxDriftUs;
};

} // namespace ite

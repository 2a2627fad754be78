#pragma once
// The PTS-to-clock state of one video PID: a mapper with its own clock
// shift, the drift beyond which a frame re-anchors the mapper on the local
// clock, and what was last handed out, so that time never runs backwards.

#include <cstdint>
#include <optional>

#include "ts/PtsToClockMapper.h"
#include "ts/TimeSynchronizationData.h"

namespace ite {

class PtsTime {
public:
    static constexpr int64_t kMaxDriftUs = 150000;
    // How long frames may keep coming later than the maximum drift, their PTS
    // running on without a break, before the mapper moves up to the clock.
    // A read stall leaves a backlog that comes in one burst, late at first
    // and then less and less: that is no change of clock, and it must not
    // move the anchor (the frames after the burst would be stamped ahead).
    static constexpr int64_t kLateHoldUs = 1000000;

    PtsTime();
    // The mapper points into this object.
    PtsTime(const PtsTime&) = delete;
    PtsTime& operator=(const PtsTime&) = delete;

    // Wall-clock microseconds for a frame with this PTS, which is presented
    // decodeLead ticks after it is decoded. Frames arrive in decode order,
    // ahead of their decoding by a steady margin, while their presentation
    // times run back and forth with the reordering of B-frames: so it is
    // the decode time that is held against the system clock, and that never
    // runs backwards. The first frame of a stream is decoded at the current
    // time. A break in the PTS (a jump, or a decode time at or before the
    // last) starts one new anchor: at the clock, but never before the last
    // frame handed out, so a new programme goes on after the old one. A
    // decode time further ahead of the clock than the maximum drift moves to
    // the clock, but never back: time slows until the clock catches up. One
    // further behind re-anchors on the clock only once frames have stayed
    // late for kLateHoldUs. A lead beyond the mapper's discontinuity step is
    // no reordering: the frame counts as decoded when presented.
    int64_t timestamp(uint32_t pts, uint32_t decodeLead = 0);

    PtsToClockMapper::TimeSynchronizationData& syncData() { return syncData_; }

private:
    // Without a step between two frames yet: 3000 ticks at 90 kHz.
    static constexpr int64_t kDefaultIntervalUs = 33333;

    // Anchors pts so that its decode time is decodeUs; the frame's
    // timestamp.
    int64_t anchor(int pts, int64_t decodeUs, int64_t leadUs);

    PtsToClockMapper::TimeSynchronizationData syncData_;
    PtsToClockMapper mapper_;
    int64_t maxDrift_ = kMaxDriftUs;
    // Of the frames handed out: whether there was one, its PTS and decode
    // time, the latest presentation time, and the last step of decode time
    // (one frame).
    bool started_ = false;
    int32_t lastPts_ = 0;
    int64_t lastDecode_ = 0;
    int64_t latestPresented_ = 0;
    int64_t interval_ = kDefaultIntervalUs;
    // Clock time of the first of the frames that have come late since the
    // last one that did not.
    std::optional<int64_t> lateSince_;
};

} // namespace ite

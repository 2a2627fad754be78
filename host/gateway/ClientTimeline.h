#pragma once
// The presentation times one RTSP client is given. The cached group of
// pictures replayed on connection is squeezed into a millisecond or so, with
// its frames in their presentation order: a client's jitter buffer paces
// frames by their RTP timestamps, and a replay spread over its real length
// would hold the live picture back by that length for the whole session.
// Live frames then follow the plug-in's timestamps from the newest replayed
// one; when those disagree with the delivery times by more than two seconds
// (a timestamp jump), the line is joined to the delivery times instead.

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/gateway/SharedFrame.h"

namespace qvhost {

class ClientTimeline {
public:
    // The first presentation time, in nanoseconds: room below it for frames
    // shown before the anchor (B-frames) without going negative.
    static constexpr int64_t kStart = 1'000'000'000;
    // A replayed group of pictures runs this many times faster than real time.
    static constexpr int64_t kReplaySqueeze = 1000;
    static constexpr std::chrono::nanoseconds kMaxDrift = std::chrono::seconds(2);

    // Presentation times in nanoseconds of the replayed frames, in their order.
    std::vector<int64_t> replay(const std::vector<SharedFrame>& frames);
    // The presentation time of a live frame.
    int64_t live(const SharedFrame& frame);

private:
    void anchor(const SharedFrame& frame, int64_t pts);

    bool anchored_ = false;
    uint64_t anchorTimestamp_ = 0;
    int64_t anchorPts_ = 0;
    std::chrono::steady_clock::time_point anchorDelivered_;
};

} // namespace qvhost

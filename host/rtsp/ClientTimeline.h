#pragma once
// The presentation times one RTSP client is given, in its pipeline's running
// time. The server's sinks hold every packet until the pipeline's clock
// reaches its time, so frames are placed a margin behind that clock (a frame
// ahead of it would wait there) and follow the plug-in's timestamps from
// there. The cached group of pictures replayed on connection is squeezed
// into a millisecond or so, in its presentation order: a client's jitter
// buffer paces frames by their RTP timestamps, and a replay spread over its
// real length would hold the live picture back by that length for the whole
// session. When the plug-in's timestamps run ahead of the clock or fall far
// behind it (a jump, or drift over a long run), the line starts again from
// the clock.

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/stream/SharedFrame.h"

namespace qvhost {

class ClientTimeline {
public:
    // How far behind the clock a new line starts: more than B-frames reorder
    // by and delivery jitters.
    static constexpr int64_t kMargin = 500'000'000;
    // A replayed group of pictures runs this many times faster than real time.
    static constexpr int64_t kReplaySqueeze = 1000;
    static constexpr int64_t kMaxBehind = 2'000'000'000;

    // Presentation times in nanoseconds of the replayed frames, in their
    // order, at the running time now.
    std::vector<int64_t> replay(const std::vector<SharedFrame>& frames, int64_t now);
    // The presentation time of a live frame at the running time now.
    int64_t live(const SharedFrame& frame, int64_t now);

private:
    void anchor(const SharedFrame& frame, int64_t pts);

    bool anchored_ = false;
    uint64_t anchorTimestamp_ = 0;
    int64_t anchorPts_ = 0;
};

} // namespace qvhost

#pragma once
// One receiver listening to one transmitter: the transmitter's stream as it
// arrives at that receiver, with each packet's release time and what the
// path does to it. A Reception merges the listeners of one capture.

#include <chrono>
#include <memory>
#include <optional>

#include "sim/Dice.h"
#include "sim/Link.h"
#include "sim/Pacing.h"
#include "sim/PacketFeed.h"
#include "sim/RcInbox.h"
#include "sim/Transmitter.h"

namespace ite::sim {

class Listener {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Tuned to frequencyKHz since start.
    Listener(
        std::shared_ptr<Transmitter> transmitter, uint16_t rxId, uint32_t frequencyKHz, Pacing pacing, TimePoint start);

    uint16_t transmitterId() const { return transmitter_->id(); }

    // Before a batch: lets the transmitter send its due unasked message,
    // takes the RC packets it sent, and sees whether it is still heard.
    void refresh();
    // When the next packet arrives (in fast mode only its order counts);
    // none when nothing comes now. In real time, what is sent while the
    // receiver does not hear the transmitter is lost.
    std::optional<TimePoint> nextRelease(TimePoint now);
    // That packet as the receiver gets it; none when the path lost it.
    std::optional<TsPacket> take();

private:
    TimePoint releaseTime(int64_t ticks) const;

    std::shared_ptr<Transmitter> transmitter_;
    uint16_t rxId_;
    uint32_t frequencyKHz_;
    Pacing pacing_;
    TimePoint start_;
    int64_t startTicks_ = 0;
    // The transmitter's generation the feed is of: after a reboot the feed
    // starts over.
    uint32_t generation_;
    std::unique_ptr<PacketFeed> feed_;
    // The feed when it is the transmitter's own muxer (not a replay): RC
    // packets go in there.
    TsMuxer* muxer_ = nullptr;
    std::shared_ptr<RcInbox> inbox_;
    // As of the last refresh; none while the transmitter is not heard.
    std::optional<Link> link_;
    std::optional<TimedPacket> next_;
    Dice dice_;
};

} // namespace ite::sim

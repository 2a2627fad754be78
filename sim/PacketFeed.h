#pragma once
// A transport stream as a sequence of packets, each with the time it goes on
// the air, so that a listener can pace it.

#include <cstdint>
#include <optional>

#include "sim/TsPacket.h"

namespace ite::sim {

// 90 kHz units.
inline constexpr int64_t kTicksPerSecond = 90000;

struct TimedPacket {
    TsPacket packet;
    // On the feed's own timeline; never decreasing.
    int64_t time = 0;
};

class PacketFeed {
public:
    virtual ~PacketFeed();
    // The next packet; none once the feed has ended.
    virtual std::optional<TimedPacket> next() = 0;
};

} // namespace ite::sim

#pragma once
// A recorded transport stream played as a transmitter's whole output, once
// or over and over, its packets timed by the stream's own PCR: each packet
// is due with the last PCR before it, so a listener paces a replay as it was
// recorded. A stream without PCR is all due at once; a file that cannot be
// opened is an empty feed; a partial packet at the end is left out.

#include <fstream>
#include <optional>
#include <string>

#include "sim/PacketFeed.h"

namespace ite::sim {

class ReplayFeed final : public PacketFeed {
public:
    ReplayFeed(const std::string& path, bool loop);

    bool isOpen() const { return file_.is_open(); }
    std::optional<TimedPacket> next() override;

private:
    bool readPacket(TsPacket& packet);
    void advanceClock(const TsPacket& packet);

    std::ifstream file_;
    bool loop_;
    // The PID whose PCR times the stream, once one was seen.
    std::optional<uint16_t> clockPid_;
    std::optional<int64_t> lastPcr_;
    int64_t now_ = 0;
    int64_t lastStep_ = 0;
};

} // namespace ite::sim

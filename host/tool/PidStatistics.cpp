#include "host/tool/PidStatistics.h"

#include "ts/TsPacket.h"

namespace ite::tool {

namespace {

// Stuffing: its counter means nothing.
constexpr uint16_t kNullPid = 0x1FFF;

} // namespace

void PidStatistics::add(std::span<const uint8_t> packets)
{
    for (std::size_t at = 0; at + kTsPacketSize <= packets.size(); at += kTsPacketSize)
        count(packets.data() + at);
}

void PidStatistics::count(const uint8_t* bytes)
{
    const TsPacket packet(bytes);
    ++packets_;
    Counts& counts = pids_[packet.pid()];
    ++counts.packets;
    if (packet.transportError()) {
        // The header itself may be wrong: its counter proves nothing.
        ++counts.transportErrors;
        return;
    }
    if (packet.pid() == kNullPid || !packet.hasPayload())
        return;
    Continuity& state = continuity_[packet.pid()];
    const int cc = packet.continuityCounter();
    if (state.last >= 0 && !packet.discontinuity()) {
        if (cc == state.last && !state.repeated) {
            // One duplicate of a packet is allowed.
            state.repeated = true;
            return;
        }
        if (cc != ((state.last + 1) & 0x0F))
            ++counts.continuityErrors;
    }
    state.last = cc;
    state.repeated = false;
}

} // namespace ite::tool

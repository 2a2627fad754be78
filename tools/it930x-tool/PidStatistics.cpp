#include "tools/it930x-tool/PidStatistics.h"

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
    Continuity& state = continuity_[packet.pid()];
    if (packet.transportError()) {
        // Its header may be wrong too: it is taken to hold the next
        // counter, so that the packet after it is no continuity error.
        ++counts.transportErrors;
        if (state.last >= 0)
            state.last = (state.last + 1) & 0x0F;
        state.repeated = false;
        return;
    }
    if (packet.pid() == kNullPid || !packet.hasPayload())
        return;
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

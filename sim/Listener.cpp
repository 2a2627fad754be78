/*
 * Delivers one transmitter's packets to one receiver, timed and with the path's losses applied.
 * refresh updates the link and feeds RC packets to the muxer, nextRelease fetches one packet ahead
 * into next_ and tells its time, and take hands that packet out and makes room for the next.
 */
#include "sim/Listener.h"

#include "platform/Clock.h"
#include "sim/ChannelTable.h"

namespace ite::sim {

Listener::Listener(
    std::shared_ptr<Transmitter> transmitter, uint16_t rxId, uint32_t frequencyKHz, Pacing pacing, TimePoint start)
    : transmitter_(std::move(transmitter))
    , rxId_(rxId)
    , frequencyKHz_(frequencyKHz)
    , pacing_(pacing)
    , start_(start)
    , generation_(transmitter_->generation())
    , feed_(transmitter_->feed(pacing, startTicks_))
    , muxer_(dynamic_cast<TsMuxer*>(feed_.get()))
    , inbox_(transmitter_->subscribe(frequencyKHz))
    , dice_(static_cast<uint32_t>(transmitter_->id()) << 16 | rxId)
{
}

void Listener::refresh()
{
    if (const uint32_t generation = transmitter_->generation(); generation != generation_) {
        // What the transmitter had not sent yet before it rebooted is lost.
        generation_ = generation;
        // The new feed starts at startTicks_ again, so its clock must start now too; with the old
        // start its packets would all seem overdue.
        start_ = Clock::get().steadyNow();
        feed_ = transmitter_->feed(pacing_, startTicks_);
        muxer_ = dynamic_cast<TsMuxer*>(feed_.get());
        next_.reset();
    }
    transmitter_->poll();
    for (const RcFrame& frame : inbox_->take()) {
        if (muxer_)
            muxer_->sendRc(frame.bytes);
    }
    const bool heard = transmitter_->signalFor(rxId_, frequencyKHz_, channels::kBandwidthKHz).has_value();
    link_ = heard ? transmitter_->link(rxId_) : std::nullopt;
}

// One second is 90000 ticks: 90000 * 100000 / 9 = 1,000,000,000 ns.
Listener::TimePoint Listener::releaseTime(int64_t ticks) const
{
    // 90 kHz ticks to nanoseconds without overflow for decades.
    return start_ + std::chrono::nanoseconds((ticks - startTicks_) * 100000 / 9);
}

std::optional<Listener::TimePoint> Listener::nextRelease(TimePoint now)
{
    for (;;) {
        if (!next_) {
            next_ = feed_->next();
            if (!next_)
                return std::nullopt;
        }
        const TimePoint release = releaseTime(next_->time);
        if (link_)
            return release;
        // While unheard, fast mode keeps the packet for later. Real time drops each one whose
        // moment has passed and stops at the first still to come.
        if (pacing_ == Pacing::Fast || release > now)
            return std::nullopt;
        next_.reset();
    }
}

std::optional<TsPacket> Listener::take()
{
    if (!next_)
        return std::nullopt;
    TsPacket packet = next_->packet;
    next_.reset();
    if (!link_)
        return packet;
    if (dice_.roll(link_->packetLoss))
        return std::nullopt;
    if (dice_.roll(link_->bitErrors)) {
        // Only the payload is hit, so the header stays readable: bit 10 flips mask 4 in the
        // payload's second byte.
        const uint32_t bit = dice_.below(static_cast<uint32_t>(kTsPayloadSize * 8));
        packet.bytes[kTsHeaderSize + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        packet.setTransportError();
    }
    return packet;
}

} // namespace ite::sim

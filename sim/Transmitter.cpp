#include "sim/Transmitter.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "sim/ChannelTable.h"
#include "sim/ReplayFeed.h"
#include "sim/TransmitterRc.h"

namespace ite::sim {

namespace {

std::chrono::steady_clock::time_point now()
{
    return Clock::get().steadyNow();
}

// How far a reboot moves the time stamps (about 4 hours at 90 kHz) and the
// continuity counters: far from anything a receiver would take for a
// continuation.
constexpr int64_t kRebootTimestampJump = 0x50000000;
constexpr uint8_t kRebootCounterJump = 7;

} // namespace

Transmitter::Transmitter(uint16_t id, int channel)
    : id_(id)
    , onAirSince_(now())
    , channel_(channel)
    , engine_(std::make_shared<TransmitterRc>(id))
    , nextUnsolicited_(onAirSince_)
    , dice_(0x7E000000u | id)
{
}

int Transmitter::channelAt(std::chrono::steady_clock::time_point time) const
{
    return nextChannel_ && time >= moveAt_ ? *nextChannel_ : channel_;
}

int Transmitter::channel() const
{
    MutexLocker lock(mutex_);
    return channelAt(now());
}

uint32_t Transmitter::frequencyKHz() const
{
    return channels::frequencyKHz(channel());
}

void Transmitter::setChannel(int channel, std::chrono::nanoseconds delay)
{
    const auto time = now();
    MutexLocker lock(mutex_);
    channel_ = channelAt(time);
    nextChannel_ = channel;
    moveAt_ = time + delay;
}

void Transmitter::setLink(uint16_t rxId, const Link& link)
{
    MutexLocker lock(mutex_);
    links_[rxId] = link;
    fades_.erase(rxId);
}

void Transmitter::removeLink(uint16_t rxId)
{
    MutexLocker lock(mutex_);
    links_.erase(rxId);
    fades_.erase(rxId);
}

void Transmitter::setOtherReceivers(std::optional<Link> link)
{
    MutexLocker lock(mutex_);
    others_ = link;
}

std::optional<Link> Transmitter::linkAt(uint16_t rxId, std::chrono::steady_clock::time_point time) const
{
    const auto own = links_.find(rxId);
    std::optional<Link> link = own != links_.end() ? std::optional(own->second) : others_;
    const auto fade = fades_.find(rxId);
    if (!link || fade == fades_.end())
        return link;
    const Fade& f = fade->second;
    const auto elapsed = time - f.start;
    if (elapsed >= f.duration || f.duration.count() <= 0) {
        link->strength = f.to;
    } else if (elapsed.count() > 0) {
        const double part = static_cast<double>(elapsed.count()) / static_cast<double>(f.duration.count());
        link->strength = static_cast<uint8_t>(f.from + (f.to - f.from) * part);
    } else {
        link->strength = f.from;
    }
    return link;
}

std::optional<Link> Transmitter::link(uint16_t rxId) const
{
    const auto time = now();
    MutexLocker lock(mutex_);
    return linkAt(rxId, time);
}

void Transmitter::fade(uint16_t rxId, uint8_t strength, std::chrono::nanoseconds duration)
{
    const auto time = now();
    MutexLocker lock(mutex_);
    auto link = linkAt(rxId, time);
    if (!link)
        return;
    // The fade belongs to this receiver's own link from now on.
    links_[rxId] = *link;
    fades_[rxId] = Fade { link->strength, strength, time, duration };
}

std::optional<Signal> Transmitter::signalFor(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz) const
{
    const auto time = now();
    MutexLocker lock(mutex_);
    if (faults_.gone || bandwidthKHz != channels::kBandwidthKHz
        || frequencyKHz != channels::frequencyKHz(channelAt(time)))
        return std::nullopt;
    const auto link = linkAt(rxId, time);
    if (!link || link->strength == 0)
        return std::nullopt;
    Signal signal;
    signal.strength = link->strength;
    signal.quality = link->quality;
    return signal;
}

void Transmitter::setVideo(std::vector<TsMuxer::Elementary> streams)
{
    MutexLocker lock(mutex_);
    video_ = std::move(streams);
}

void Transmitter::setReplay(std::string path, bool loop)
{
    MutexLocker lock(mutex_);
    replay_ = std::move(path);
    replayLoop_ = loop;
}

void Transmitter::setEngine(std::shared_ptr<RcEngine> engine)
{
    MutexLocker engineLock(engineMutex_);
    MutexLocker lock(mutex_);
    engine_ = std::move(engine);
}

std::shared_ptr<RcEngine> Transmitter::engine() const
{
    MutexLocker lock(mutex_);
    return engine_;
}

void Transmitter::setRcPeriod(std::chrono::nanoseconds period)
{
    MutexLocker lock(mutex_);
    rcPeriod_ = period;
    nextUnsolicited_ = now();
}

TransmitterFaults Transmitter::faults() const
{
    MutexLocker lock(mutex_);
    return faults_;
}

void Transmitter::setFaults(const TransmitterFaults& faults)
{
    MutexLocker lock(mutex_);
    faults_ = faults;
}

TsMuxer::Origin Transmitter::originLocked() const
{
    return { kRebootTimestampJump * generation_, static_cast<uint8_t>(kRebootCounterJump * generation_) };
}

int64_t Transmitter::ticksAt(std::chrono::steady_clock::time_point time) const
{
    if (time <= onAirSince_)
        return 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(time - onAirSince_).count() * 9 / 100;
}

void Transmitter::reboot()
{
    const auto time = now();
    MutexLocker lock(mutex_);
    for (const auto& [pid, count] : TsMuxer(id_, video_).unitsBefore(ticksAt(time)))
        framesBefore_[pid] += count;
    onAirSince_ = time;
    ++generation_;
    nextUnsolicited_ = time;
}

uint32_t Transmitter::generation() const
{
    MutexLocker lock(mutex_);
    return generation_;
}

std::map<uint16_t, uint64_t> Transmitter::framesSent() const
{
    const auto time = now();
    MutexLocker lock(mutex_);
    std::map<uint16_t, uint64_t> sent = framesBefore_;
    if (replay_.empty())
        for (const auto& [pid, count] : TsMuxer(id_, video_).unitsBefore(ticksAt(time)))
            sent[pid] += count;
    return sent;
}

void Transmitter::receiveRc(uint16_t rxId, const std::vector<uint8_t>& bytes)
{
    RcFrame frame;
    if (bytes.size() != frame.bytes.size())
        return;
    std::copy(bytes.begin(), bytes.end(), frame.bytes.begin());
    if (!frame.valid() || frame.transmitterId() != id_)
        return;
    std::vector<RcFrame> replies;
    {
        MutexLocker engineLock(engineMutex_);
        std::shared_ptr<RcEngine> engine;
        {
            MutexLocker lock(mutex_);
            if (faults_.gone || dice_.roll(faults_.requestLoss))
                return;
            engine = engine_;
        }
        if (engine)
            replies = engine->receive(*this, rxId, frame);
    }
    send(replies);
}

void Transmitter::poll()
{
    std::vector<RcFrame> frames;
    {
        MutexLocker engineLock(engineMutex_);
        std::shared_ptr<RcEngine> engine;
        {
            const auto time = now();
            MutexLocker lock(mutex_);
            if (rcPeriod_.count() <= 0 || time < nextUnsolicited_ || !engine_)
                return;
            // A listener that comes late gets one message, not a burst.
            nextUnsolicited_ += rcPeriod_;
            if (nextUnsolicited_ <= time)
                nextUnsolicited_ = time + rcPeriod_;
            engine = engine_;
        }
        frames = engine->unsolicited(*this);
    }
    send(frames);
}

void Transmitter::send(const std::vector<RcFrame>& frames)
{
    if (frames.empty())
        return;
    const auto time = now();
    MutexLocker lock(mutex_);
    if (faults_.gone || faults_.silent)
        return;
    const uint32_t frequency = channels::frequencyKHz(channelAt(time));
    std::erase_if(inboxes_, [](const auto& inbox) { return inbox.expired(); });
    for (RcFrame frame : frames) {
        if (dice_.roll(faults_.rcLoss))
            continue;
        if (dice_.roll(faults_.rcDamage)) {
            // A changed byte under the checksum: the packet fails its test.
            const std::size_t covered = RcFrame::kPayload + frame.payload().size() - RcFrame::kChecksummed;
            frame.bytes[RcFrame::kChecksummed + dice_.below(static_cast<uint32_t>(covered))]
                ^= static_cast<uint8_t>(1 + dice_.below(255));
        }
        for (const auto& weak : inboxes_) {
            const auto inbox = weak.lock();
            if (inbox && inbox->frequencyKHz() == frequency)
                inbox->put(frame);
        }
    }
}

std::unique_ptr<PacketFeed> Transmitter::feed(Pacing pacing, int64_t& startTime) const
{
    const auto time = now();
    MutexLocker lock(mutex_);
    startTime = 0;
    if (!replay_.empty())
        return std::make_unique<ReplayFeed>(replay_, replayLoop_);
    // In real time a receiver tunes in to a programme under way.
    if (pacing == Pacing::RealTime)
        startTime = ticksAt(time);
    return std::make_unique<TsMuxer>(id_, video_, startTime, originLocked());
}

std::shared_ptr<RcInbox> Transmitter::subscribe(uint32_t frequencyKHz)
{
    auto inbox = std::make_shared<RcInbox>(frequencyKHz);
    MutexLocker lock(mutex_);
    inboxes_.push_back(inbox);
    return inbox;
}

} // namespace ite::sim

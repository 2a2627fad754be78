#include "ts/FrameHold.h"

namespace ite {

bool FrameHold::keep(uint16_t pid, Frame& frame, Time arrival, uint64_t servedHeard)
{
    if (bound_.count() <= 0 || !frame)
        return false;
    Stream& stream = streams_[pid];
    const bool broken = breaks(stream, *frame, arrival);
    if (!holding_ && broken) {
        holding_ = true;
        since_ = arrival;
        // An RC packet heard with the frames before the break says nothing
        // about those after it.
        servedAtStart_ = servedHeard;
    }
    if (!holding_)
        return false;
    hold(stream, frame);
    return true;
}

FrameHold::Outcome FrameHold::settle(Time now, uint64_t servedHeard, bool foreignHeard, Released& released)
{
    if (!holding_)
        return Outcome::Waiting;
    if (foreignHeard) {
        for (auto& [pid, stream] : streams_)
            stream.held.clear();
        holding_ = false;
        return Outcome::Dropped;
    }
    if (servedHeard == servedAtStart_ && now - since_ < bound_)
        return Outcome::Waiting;
    holding_ = false;
    for (auto& [pid, stream] : streams_) {
        for (Frame& frame : stream.held)
            released.emplace_back(pid, std::move(frame));
        stream.held.clear();
    }
    return Outcome::Released;
}

bool FrameHold::breaks(Stream& stream, const ContentPacket& frame, Time arrival)
{
    const bool lost = (frame.flags & ContentPacket::kFlagFramesDropped) != 0;
    const bool parameters = stream.parameterSets.update(frame.data.data(), frame.data.size());
    bool stepped = false;
    // Frames without a PTS (0) have nothing to compare.
    if (stream.seen && frame.pts != 0 && stream.pts != 0) {
        // 32-bit differences: the wrap of the time stamp is one tick.
        const auto ticks = static_cast<int32_t>(frame.pts - stream.pts);
        const std::chrono::microseconds step { int64_t { ticks } * 1000000 / 90000 };
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(arrival - stream.arrival);
        // Late frames come in a burst after a stall, their PTS running ahead
        // of their arrival by a frame interval each; only a step beyond what
        // the time since the last frame allows is a break.
        stepped = step > waited + kMaxPtsStep || step < -kMaxPtsStep;
    }
    const bool first = !stream.seen;
    stream.seen = true;
    stream.pts = frame.pts;
    stream.arrival = arrival;
    return !first && (lost || parameters || stepped);
}

void FrameHold::hold(Stream& stream, Frame& frame)
{
    std::deque<Frame>& held = stream.held;
    if (held.size() >= kMaxHeldFrames) {
        held.pop_front();
        if (!held.empty())
            held.front()->flags |= ContentPacket::kFlagFramesDropped;
    }
    held.push_back(std::move(frame));
}

std::size_t FrameHold::held() const
{
    std::size_t count = 0;
    for (const auto& [pid, stream] : streams_)
        count += stream.held.size();
    return count;
}

void FrameHold::reset(uint16_t pid)
{
    streams_.erase(pid);
    if (held() == 0)
        holding_ = false;
}

void FrameHold::reset()
{
    streams_.clear();
    holding_ = false;
}

} // namespace ite

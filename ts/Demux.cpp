#include "ts/Demux.h"

#include <optional>

#include "ts/FrameWriter.h"
#include "ts/PesHeader.h"
#include "ts/TsPids.h"

namespace ite {

std::unique_lock<Mutex> Demux::acquire() const
{
    if (keeper_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return {};
    return std::unique_lock(mutex_);
}

Demux::Lane* Demux::findLane(uint16_t pid)
{
    const auto it = lanes_.find(pid);
    lastPid_ = pid;
    lastLane_ = it == lanes_.end() ? nullptr : &it->second;
    return lastLane_;
}

void Demux::lockForReader()
{
    mutex_.lock();
    kept_ = true;
    keeper_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void Demux::letGo()
{
    if (!kept_)
        return;
    assertKept();
    release();
}

void Demux::release()
{
    keeper_.store(std::thread::id(), std::memory_order_relaxed);
    kept_ = false;
    mutex_.unlock();
}

void Demux::addPid(uint16_t pid)
{
    lanes_.try_emplace(pid).first->second.checked = isVideoPid(pid);
    lastPid_ = 0xFFFF;
    ptsTime(pid);
}

bool Demux::accept(const TsPacket& packet)
{
    Lane* const lane = laneOf(packet.pid());
    if (!lane || !lane->checked || packet.transportError())
        return true;
    const auto lock = acquire();
    const PacketQueue& queue = lane->packets;
    const std::optional<TsPacket> previous
        = queue.empty() ? std::nullopt : std::optional<TsPacket>(queue.back().packet());
    switch (lane->continuity.check(packet, previous ? &*previous : nullptr)) {
    case ContinuityCheck::Verdict::InOrder:
        return true;
    case ContinuityCheck::Verdict::Duplicate:
        return false;
    case ContinuityCheck::Verdict::Gap:
        lane->broken = true;
        return true;
    }
    return true;
}

void Demux::pushRC(const TsBuffer& packet)
{
    push(packet, kRcQueueLimit);
}

void Demux::pushRC(TsBuffer&& packet)
{
    push(std::move(packet), kRcQueueLimit);
}

TsBuffer Demux::pop(uint16_t pid)
{
    const auto it = lanes_.find(pid);
    if (it == lanes_.end())
        return {};
    const auto lock = acquire();
    PacketQueue& queue = it->second.packets;
    if (queue.empty())
        return {};
    return queue.take_front();
}

TsBuffer Demux::popRC()
{
    return pop(kRcPid);
}

void Demux::clear(uint16_t pid)
{
    const auto it = lanes_.find(pid);
    if (it == lanes_.end())
        return;
    const auto lock = acquire();
    // What comes next is a stream of its own.
    Lane& lane = it->second;
    lane.packets.clear();
    lane.continuity.reset();
    lane.broken = false;
    lane.lost = false;
    lane.joined = false;
}

std::size_t Demux::queueSize(uint16_t pid) const
{
    const auto it = lanes_.find(pid);
    if (it == lanes_.end())
        return 0;
    const auto lock = acquire();
    return it->second.packets.size();
}

std::shared_ptr<ContentPacket> Demux::dumpPacket(uint16_t pid)
{
    const auto it = lanes_.find(pid);
    if (it == lanes_.end())
        return nullptr;
    PtsTime& ptsTime = this->ptsTime(pid);
    std::shared_ptr<ContentPacket> frame = frames_.take();

    const auto lock = acquire();
    Lane& lane = it->second;
    // A frame with packets missing cannot be told from a whole one by its
    // bytes: it goes like a damaged one.
    const bool whole = assemble(lane, *frame, ptsTime) && !lane.broken;
    lane.broken = false;
    if (!whole) {
        // A damaged, broken or oversized frame goes together with the rest
        // of its packets; the next frame starts at the next payload unit
        // start.
        PacketQueue& queue = lane.packets;
        while (!queue.empty() && !queue.front().packet().payloadUnitStart())
            queue.recycle_front();
        lane.lost = true;
        return nullptr;
    }
    // An empty frame is dropped by the reader: the mark waits for one that
    // is queued.
    if (lane.lost && !frame->data.empty()) {
        frame->flags |= ContentPacket::kFlagFramesDropped;
        lane.lost = false;
    }
    return frame;
}

// Consumes packets from the front of the queue until the next frame's first
// packet, which stays queued. False when the frame is to be discarded.
// Packets skipped before the frame's start were a frame's, which is lost.
bool Demux::assemble(Lane& lane, ContentPacket& frame, PtsTime& ptsTime)
{
    PacketQueue& queue = lane.packets;
    FrameWriter data(frame.data);
    uint32_t decodeLead = 0;
    while (!queue.empty()) {
        const TsPacket packet = queue.front().packet();
        if (packet.transportError()) {
            ++frame.transportErrors;
            if (frame.started)
                return false;
            lane.lost = lane.lost || lane.joined;
            queue.recycle_front();
            continue;
        }
        const bool start = packet.payloadUnitStart();
        if (frame.started) {
            if (start)
                return true;
            if (packet.hasPayload())
                data.append(packet.payload(), packet.payloadSize());
        } else {
            // Continuation packets of a frame whose start was lost.
            if (!start) {
                lane.lost = lane.lost || lane.joined;
                queue.recycle_front();
                continue;
            }
            frame.started = true;
            lane.joined = true;
            if (packet.hasPayload()) {
                const PesHeader header(packet);
                frame.pts = header.pts();
                decodeLead = header.decodeLead();
                data.append(header.data(), header.size());
            }
        }
        if (data.written() > kMaxFrameBytes)
            return false;
        if (start)
            frame.timestamp = ptsTime.timestamp(frame.pts, decodeLead);
        queue.recycle_front();
    }
    return true;
}

} // namespace ite

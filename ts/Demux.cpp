#include "ts/Demux.h"

#include <cstring>

#include "platform/MutexLocker.h"
#include "ts/PesHeader.h"
#include "ts/TsPids.h"

namespace ite {

void Demux::lockForReader()
{
    mutex_.lock();
    kept_ = true;
}

void Demux::letGo()
{
    if (!kept_)
        return;
    assertKept();
    keepLastPackets();
    release();
}

void Demux::release()
{
    kept_ = false;
    mutex_.unlock();
}

void Demux::addPid(uint16_t pid)
{
    ptsTime(pid);
    if (pid == kRcPid) {
        hasRc_ = true;
        return;
    }
    if (laneOf(pid) || owned_.size() == kMaxLanes)
        return;
    auto lane = std::make_unique<Lane>();
    lane->pid = pid;
    lane->ptsTime = &ptsTime(pid);
    owned_.push_back(std::move(lane));
    slotOf_[pid & 0x1FFF] = static_cast<uint8_t>(owned_.size());
    slots_[owned_.size()] = owned_.back().get();
}

void Demux::keepLastPackets()
{
    for (const auto& lane : owned_) {
        if (lane->last && lane->last != lane->lastCopy.data()) {
            std::memcpy(lane->lastCopy.data(), lane->last, kTsPacketSize);
            lane->last = lane->lastCopy.data();
        }
    }
}

// -- The reader thread's path --------------------------------------------

void Demux::pushRcKept(const uint8_t* packet)
{
    TsBuffer copy = takeBuffer();
    std::memcpy(copy.data(), packet, kTsPacketSize);
    if (rc_.size() >= kRcQueueLimit)
        rc_.recycle_front();
    rc_.push_back(std::move(copy));
}

bool Demux::acceptKept(Lane& lane, const TsPacket& packet)
{
    if (packet.transportError())
        return true;
    const TsPacket last(lane.last ? lane.last : packet.bytes());
    switch (lane.continuity.check(packet, lane.last ? &last : nullptr)) {
    case ContinuityCheck::Verdict::InOrder:
        return true;
    case ContinuityCheck::Verdict::Duplicate:
        return false;
    case ContinuityCheck::Verdict::Gap:
        lane.broken = true;
        return true;
    }
    return true;
}

ContentPacket& Demux::frameOf(Lane& lane)
{
    if (!lane.frame) {
        lane.frame = frames_.take();
        lane.writer.start(lane.frame->data);
    }
    return *lane.frame;
}

void Demux::startFrame(Lane& lane, ContentPacket& frame, const TsPacket& packet)
{
    frame.started = true;
    lane.started = true;
    lane.joined = true;
    if (!packet.hasPayload())
        return;
    const PesHeader header(packet);
    frame.pts = header.pts();
    lane.decodeLead = header.decodeLead();
    append(lane, header.data(), header.size());
}

void Demux::feedKept(Lane& lane, const TsPacket& packet)
{
    ContentPacket* frame = &frameOf(lane);
    if (packet.transportError()) {
        ++lane.packets;
        ++frame->transportErrors;
        if (frame->started)
            lane.damaged = true;
        else
            lane.lost = lane.lost || lane.joined;
        return;
    }
    if (packet.hasPayload())
        lane.last = packet.bytes();
    const bool start = packet.payloadUnitStart();
    if (frame->started) {
        if (!start) {
            ++lane.packets;
            if (!lane.damaged && packet.hasPayload())
                append(lane, packet.payload(), packet.payloadSize());
            return;
        }
        // Only a caller that pushes ahead of dumpPacket gets here; the
        // reader dumps the frame before it passes the next start.
        lane.completed.push_back(complete(lane));
        frame = &frameOf(lane);
    }
    ++lane.packets;
    if (!start) {
        // A continuation of a frame whose start was lost.
        lane.lost = lane.lost || lane.joined;
        return;
    }
    startFrame(lane, *frame, packet);
}

Demux::Completed Demux::complete(Lane& lane)
{
    frameOf(lane);
    lane.writer.finish();
    Completed done { std::move(lane.frame), lane.decodeLead, lane.damaged || lane.broken, lane.packets };
    lane.started = false;
    lane.decodeLead = 0;
    lane.packets = 0;
    lane.damaged = false;
    lane.broken = false;
    return done;
}

std::shared_ptr<ContentPacket> Demux::dumpKept(Lane& lane)
{
    Completed done;
    if (lane.completed.empty()) {
        done = complete(lane);
    } else {
        done = std::move(lane.completed.front());
        lane.completed.pop_front();
    }
    ContentPacket& frame = *done.frame;
    if (frame.started)
        frame.timestamp = lane.ptsTime->timestamp(frame.pts, done.decodeLead);
    // A damaged, broken or oversized frame goes; the next frame starts at
    // the next payload unit start. A frame with packets missing cannot be
    // told from a whole one by its bytes: it goes like a damaged one.
    if (done.lost) {
        lane.lost = true;
        return nullptr;
    }
    // An empty frame is dropped by the reader: the mark waits for one that
    // is queued.
    if (lane.lost && !frame.data.empty()) {
        frame.flags |= ContentPacket::kFlagFramesDropped;
        lane.lost = false;
    }
    return std::move(done.frame);
}

void Demux::resetLane(Lane& lane)
{
    lane.writer.finish();
    lane.frame.reset();
    lane.completed.clear();
    lane.continuity.reset();
    lane.last = nullptr;
    lane.decodeLead = 0;
    lane.packets = 0;
    lane.damaged = false;
    lane.broken = false;
    lane.lost = false;
    lane.joined = false;
    lane.started = false;
}

// -- Any caller, under the mutex ---------------------------------------------

void Demux::pushLocked(TsBuffer&& packet, unsigned int limit)
{
    const uint16_t pid = packet.packet().pid();
    if (pid == kRcPid && hasRc_) {
        if (rc_.size() >= limit && !rc_.empty())
            rc_.pop_front();
        rc_.push_back(std::move(packet));
        return;
    }
    if (Lane* const lane = laneOf(pid)) {
        feedKept(*lane, packet.packet());
        // The caller's buffer goes back now.
        keepLastPackets();
    }
    packet.release();
}

void Demux::push(const TsBuffer& packet, unsigned int limit)
{
    push(TsBuffer(packet), limit);
}

void Demux::push(TsBuffer&& packet, unsigned int limit)
{
    MutexLocker lock(mutex_);
    pushLocked(std::move(packet), limit);
}

bool Demux::accept(const TsPacket& packet)
{
    Lane* const lane = laneOf(packet.pid());
    if (!lane)
        return true;
    MutexLocker lock(mutex_);
    return acceptKept(*lane, packet);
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
    if (pid != kRcPid)
        return {};
    MutexLocker lock(mutex_);
    if (rc_.empty())
        return {};
    return rc_.take_front();
}

TsBuffer Demux::popRC()
{
    return pop(kRcPid);
}

void Demux::clear(uint16_t pid)
{
    MutexLocker lock(mutex_);
    if (pid == kRcPid) {
        rc_.clear();
    } else if (Lane* const lane = laneOf(pid)) {
        resetLane(*lane);
    }
}

std::size_t Demux::queueSize(uint16_t pid) const
{
    MutexLocker lock(mutex_);
    if (pid == kRcPid)
        return rc_.size();
    const Lane* const lane = laneOf(pid);
    if (!lane)
        return 0;
    std::size_t packets = lane->packets;
    for (const Completed& done : lane->completed)
        packets += done.packets;
    return packets;
}

std::shared_ptr<ContentPacket> Demux::dumpPacket(uint16_t pid)
{
    Lane* const lane = laneOf(pid);
    if (!lane)
        return nullptr;
    MutexLocker lock(mutex_);
    return dumpKept(*lane);
}

} // namespace ite

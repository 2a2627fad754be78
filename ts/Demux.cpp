#include "ts/Demux.h"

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

PacketQueue* Demux::findQueue(uint16_t pid)
{
    const auto it = queues_.find(pid);
    lastPid_ = pid;
    lastQueue_ = it == queues_.end() ? nullptr : &it->second;
    return lastQueue_;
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
    queues_.try_emplace(pid);
    lastPid_ = 0xFFFF;
    ptsTime(pid);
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
    const auto it = queues_.find(pid);
    if (it == queues_.end())
        return {};
    const auto lock = acquire();
    if (it->second.empty())
        return {};
    return it->second.take_front();
}

TsBuffer Demux::popRC()
{
    return pop(kRcPid);
}

void Demux::clear(uint16_t pid)
{
    const auto it = queues_.find(pid);
    if (it == queues_.end())
        return;
    const auto lock = acquire();
    it->second.clear();
}

std::size_t Demux::queueSize(uint16_t pid) const
{
    const auto it = queues_.find(pid);
    if (it == queues_.end())
        return 0;
    const auto lock = acquire();
    return it->second.size();
}

std::shared_ptr<ContentPacket> Demux::dumpPacket(uint16_t pid)
{
    const auto it = queues_.find(pid);
    if (it == queues_.end())
        return nullptr;
    PtsTime& ptsTime = this->ptsTime(pid);
    std::shared_ptr<ContentPacket> frame = frames_.take();

    const auto lock = acquire();
    PacketQueue& queue = it->second;
    if (assemble(queue, *frame, ptsTime))
        return frame;
    // A damaged or oversized frame goes together with the rest of its
    // packets; the next frame starts at the next payload unit start.
    while (!queue.empty() && !queue.front().packet().payloadUnitStart())
        queue.recycle_front();
    return nullptr;
}

// Consumes packets from the front of the queue until the next frame's first
// packet, which stays queued. False when the frame is to be discarded.
bool Demux::assemble(PacketQueue& queue, ContentPacket& frame, PtsTime& ptsTime)
{
    FrameWriter data(frame.data);
    while (!queue.empty()) {
        const TsPacket packet = queue.front().packet();
        if (packet.transportError()) {
            ++frame.transportErrors;
            if (frame.started)
                return false;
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
                queue.recycle_front();
                continue;
            }
            frame.started = true;
            if (packet.hasPayload()) {
                const PesHeader header(packet);
                frame.pts = header.pts();
                data.append(header.data(), header.size());
            }
        }
        if (data.written() > kMaxFrameBytes)
            return false;
        if (start)
            frame.timestamp = ptsTime.timestamp(frame.pts);
        queue.recycle_front();
    }
    return true;
}

} // namespace ite

#include "ts/Demux.h"

#include "ts/PesHeader.h"
#include "ts/TsPids.h"

namespace ite {

namespace {

void append(std::vector<uint8_t>& data, const uint8_t* bytes, std::size_t size)
{
    data.insert(data.end(), bytes, bytes + size);
}

} // namespace

Demux::Demux()
{
    for (std::size_t i = 0; i < BufferPool::kCapacity; ++i)
        pool_.give(std::make_shared<BufferPool::Bytes>(kTsPacketSize));
}

void Demux::addPid(uint16_t pid)
{
    queues_.try_emplace(pid);
    ptsTime(pid);
}

void Demux::push(TsBuffer&& packet, unsigned int limit)
{
    const auto it = queues_.find(packet.packet().pid());
    if (it == queues_.end())
        return;
    std::lock_guard lock(mutex_);
    PacketQueue& queue = it->second;
    if (queue.size() >= limit && !queue.empty())
        queue.pop_front();
    queue.push_back(std::move(packet));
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
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
    it->second.clear();
}

std::size_t Demux::queueSize(uint16_t pid) const
{
    const auto it = queues_.find(pid);
    if (it == queues_.end())
        return 0;
    std::lock_guard lock(mutex_);
    return it->second.size();
}

std::shared_ptr<ContentPacket> Demux::dumpPacket(uint16_t pid)
{
    const auto it = queues_.find(pid);
    if (it == queues_.end())
        return nullptr;
    PtsTime& ptsTime = this->ptsTime(pid);
    auto frame = std::make_shared<ContentPacket>();

    std::lock_guard lock(mutex_);
    PacketQueue& queue = it->second;
    if (assemble(queue, *frame, ptsTime))
        return frame;
    // A damaged or oversized frame goes together with the rest of its
    // packets; the next frame starts at the next payload unit start.
    while (!queue.empty() && !queue.front().packet().payloadUnitStart())
        queue.pop_front();
    return nullptr;
}

// Consumes packets from the front of the queue until the next frame's first
// packet, which stays queued. False when the frame is to be discarded.
bool Demux::assemble(PacketQueue& queue, ContentPacket& frame, PtsTime& ptsTime)
{
    while (!queue.empty()) {
        const TsPacket packet = queue.front().packet();
        if (packet.transportError()) {
            ++frame.transportErrors;
            if (frame.started)
                return false;
            queue.pop_front();
            continue;
        }
        const bool start = packet.payloadUnitStart();
        if (frame.started) {
            if (start)
                return true;
            if (packet.hasPayload())
                append(frame.data, packet.payload(), packet.payloadSize());
        } else {
            // Continuation packets of a frame whose start was lost.
            if (!start) {
                queue.pop_front();
                continue;
            }
            frame.started = true;
            if (packet.hasPayload()) {
                const PesHeader header(packet);
                frame.pts = header.pts();
                append(frame.data, header.data(), header.size());
            }
        }
        if (frame.data.size() > kMaxFrameBytes)
            return false;
        if (start)
            frame.timestamp = ptsTime.timestamp(frame.pts);
        queue.pop_front();
    }
    return true;
}

} // namespace ite

#pragma once
// Sorts transport-stream packets by PID into bounded queues (return-channel
// packets for the RC exchange, video packets for frame assembly), assembles
// the queued packets of a video PID into frames, and owns the pool the packet
// buffers are recycled through.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Mutex.h"
#include "ts/BufferPool.h"
#include "ts/ContentPacket.h"
#include "ts/ContinuityCheck.h"
#include "ts/FramePool.h"
#include "ts/PacketQueue.h"
#include "ts/PtsTime.h"
#include "ts/TsBuffer.h"

namespace ite {

class Demux {
public:
    // Frames beyond this many bytes are discarded.
    static constexpr std::size_t kMaxFrameBytes = 0x7FFFFF;

    // The pool filled; no queues yet.
    Demux() = default;
    ~Demux() { letGo(); }
    Demux(const Demux&) = delete;
    Demux& operator=(const Demux&) = delete;

    // Creates the packet queue and the PTS record of a PID. Only while no
    // other thread uses the demultiplexer: lookups run without the lock.
    // The continuity counters of video PIDs are followed.
    void addPid(uint16_t pid);

    // Taking buffers, pushing, assembling and letting go are the reader
    // thread's: consumed buffers go back to the pool without its lock, and
    // pushing keeps the demux mutex from one packet to the next until
    // letGo(). The reader lets go at the end of each chunk, before it takes
    // the reader mutex or reads the device, so that other threads wait at
    // most for one chunk to be sorted and the lock is not taken per packet.
    // Operations on the thread that keeps it do not lock again. Ends the
    // hold when there is one: callers need not know whether a chunk kept it.
    void letGo();
    // Takes the demux mutex for the reader thread unless it keeps it
    // already; kept until letGo().
    void keep() ACQUIRE(mutex_)
    {
        if (kept_)
            assertKept();
        else
            lockForReader();
    }

    // A buffer for the next packet, from the pool.
    TsBuffer takeBuffer() { return TsBuffer::fromPool(pool_); }

    // Queues the packet on its PID's queue, dropping the oldest when the
    // queue holds `limit` packets. Packets of PIDs without a queue are
    // dropped. The rvalue form hands the caller's reference over.
    // Both keep the demux mutex, for a dropped packet too.
    void push(const TsBuffer& packet, unsigned int limit) ACQUIRE(mutex_) { push(TsBuffer(packet), limit); }
    void push(TsBuffer&& packet, unsigned int limit) ACQUIRE(mutex_)
    {
        keep();
        Lane* const lane = laneOf(packet.packet().pid());
        if (!lane)
            return;
        PacketQueue& queue = lane->packets;
        if (queue.size() >= limit && !queue.empty()) {
            queue.recycle_front();
            lane->broken = true;
        }
        queue.push_back(std::move(packet));
    }
    // Checks a packet's continuity counter against the PID's previous
    // packet, before the packet is assembled or pushed: false for a
    // duplicate, which is to be dropped. Packets found missing leave the
    // frame they belong to broken: the frame being assembled, or, for a
    // packet that starts a frame, the one before it. Damaged packets are not
    // looked at (their header may be wrong too), nor PIDs whose counters are
    // not followed. Reader thread only.
    bool accept(const TsPacket& packet);
    void pushRC(const TsBuffer& packet) ACQUIRE(mutex_);
    void pushRC(TsBuffer&& packet) ACQUIRE(mutex_);

    // The oldest packet of the PID, or an empty buffer.
    TsBuffer pop(uint16_t pid);
    TsBuffer popRC();
    void clear(uint16_t pid);

    // Assembles the queued packets of a video PID, up to the next payload
    // unit start, into one frame. Null when the PID has no queue or the
    // frame was damaged, broken or too large. The first frame with data
    // after a frame was lost (discarded, or without its start) carries
    // ContentPacket::kFlagFramesDropped.
    std::shared_ptr<ContentPacket> dumpPacket(uint16_t pid);

    std::size_t queueSize(uint16_t pid) const;
    std::size_t poolSize() const { return pool_.size(); }
    // Names the demux mutex in the annotations of the reader's functions
    // that keep it.
    Mutex& mutex() const RETURN_CAPABILITY(mutex_) { return mutex_; }
    // The PID's clock mapping, created on first use.
    PtsTime& ptsTime(uint16_t pid) { return ptsTimes_.try_emplace(pid).first->second; }

private:
    // The packets of one PID and what assembly knows about them; all but
    // the map entry itself under mutex_.
    struct Lane {
        PacketQueue packets;
        // Video PIDs: their counters are followed.
        bool checked = false;
        ContinuityCheck continuity;
        // Packets are missing among those queued for the current frame.
        bool broken = false;
        // A frame was lost since the last one returned with data.
        bool lost = false;
        // A frame has started since the lane was cleared: packets before
        // the first start are where the stream was joined, not a loss.
        bool joined = false;
    };

    // The demux mutex for one operation: none when this thread keeps it.
    // The analysis does not see this lock, whose taking depends on the
    // thread; nor could it name what the lock guards, the queues' contents
    // (the map itself is read without it).
    std::unique_lock<Mutex> acquire() const;
    void lockForReader() ACQUIRE(mutex_);
    // kept_ says that this thread holds mutex_, from an earlier call.
    void assertKept() const ASSERT_CAPABILITY(mutex_) { }
    void release() RELEASE(mutex_);
    // The PID's queue, or null; reader thread only. Packets come in runs of
    // one PID (a frame's packets are mostly contiguous), so the last lookup
    // is kept.
    Lane* laneOf(uint16_t pid) { return pid == lastPid_ ? lastLane_ : findLane(pid); }
    Lane* findLane(uint16_t pid);

    // Under mutex_: the assembly loop.
    bool assemble(Lane& lane, ContentPacket& frame, PtsTime& ptsTime);

    // Guards the contents of the packet queues (the maps themselves do not
    // change once the reader has set them up). Taken after the reader mutex
    // and before the pool's.
    mutable Mutex mutex_;
    // The thread that keeps mutex_ between operations, if any; only that
    // thread ever finds its own id here.
    std::atomic<std::thread::id> keeper_ {};
    // The reader thread keeps mutex_; read and written by it only.
    bool kept_ = false;
    BufferPool pool_;
    // Reader thread only.
    FramePool frames_;
    std::map<uint16_t, Lane> lanes_;
    std::map<uint16_t, PtsTime> ptsTimes_;
    // The reader thread's last queue lookup; no PID is 0xFFFF.
    uint16_t lastPid_ = 0xFFFF;
    Lane* lastLane_ = nullptr;
};

} // namespace ite

#pragma once
// Sorts transport-stream packets by PID: return-channel packets into a small
// bounded queue of copies for the RC exchange, and video packets straight
// into the frame their PID is assembling, so that a video packet's payload
// is copied once, from where the device delivered it into the frame. Frames
// up to kMaxFrameBytes are assembled whole whatever their number of packets;
// nothing but the frame being assembled is held per video PID.
//
// The reader thread owns the video lanes: it keeps the demux mutex for a
// whole chunk of packets (keep() ... letGo()) and calls the *Kept operations
// under it, without a lock or a lookup in a map per packet. The other
// operations take the mutex themselves and serve other threads (the RC
// queue, resets on subscription) and callers that feed packets one by one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/Mutex.h"
#include "ts/BufferPool.h"
#include "ts/ContentPacket.h"
#include "ts/ContinuityCheck.h"
#include "ts/FramePool.h"
#include "ts/FrameWriter.h"
#include "ts/PacketQueue.h"
#include "ts/PtsTime.h"
#include "ts/TsBuffer.h"
#include "ts/TsPacket.h"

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

    // Creates the queue of the RC PID, or the assembly lane of a video PID,
    // with its PTS record. Only while no other thread uses the
    // demultiplexer: lookups run without the lock.
    void addPid(uint16_t pid);

    // The reader thread takes the demux mutex for a chunk's packets and lets
    // go at the end of the chunk, before it takes the reader mutex or reads
    // the device, so that other threads wait at most for one chunk to be
    // sorted. letGo() does nothing when the mutex is not kept.
    void keep() ACQUIRE(mutex_)
    {
        if (kept_)
            assertKept();
        else
            lockForReader();
    }
    void letGo();
    // After a call that may have let go (a reader that stopped itself):
    // takes the mutex again unless it is kept. To the analysis the hold
    // never ended.
    void keepAgain() REQUIRES(mutex_) NO_THREAD_SAFETY_ANALYSIS
    {
        if (!kept_)
            lockForReader();
    }

    // A buffer for an RC packet or a caller's packet, from the pool.
    TsBuffer takeBuffer() { return TsBuffer::fromPool(pool_); }

    // One packet for any caller, under the demux mutex: an RC packet is
    // queued (the oldest dropped beyond `limit`), a video packet goes into
    // its PID's frame, other PIDs are dropped. Video is bounded by the frame
    // bound, not by `limit`. A video packet with a payload unit start that
    // comes while a frame is being assembled completes that frame, which
    // waits for dumpPacket.
    void push(const TsBuffer& packet, unsigned int limit) EXCLUDES(mutex_);
    void push(TsBuffer&& packet, unsigned int limit) EXCLUDES(mutex_);
    // Checks a packet's continuity counter against the PID's previous
    // packet, before the packet is assembled or pushed: false for a
    // duplicate, which is to be dropped. Packets found missing leave the
    // frame they belong to broken: the frame being assembled, or, for a
    // packet that starts a frame, the one before it. Damaged packets are not
    // looked at (their header may be wrong too), nor PIDs without a lane.
    bool accept(const TsPacket& packet) EXCLUDES(mutex_);
    void pushRC(const TsBuffer& packet) EXCLUDES(mutex_);
    void pushRC(TsBuffer&& packet) EXCLUDES(mutex_);

    // The oldest RC packet, or an empty buffer; video packets are not
    // queued, so a video PID gives an empty buffer.
    TsBuffer pop(uint16_t pid) EXCLUDES(mutex_);
    TsBuffer popRC() EXCLUDES(mutex_);
    // Empties the RC queue, or forgets the frame a video PID was
    // assembling and its counters: what comes next is a stream of its own.
    void clear(uint16_t pid) EXCLUDES(mutex_);

    // The PID's frame, from the packets taken since the last call up to the
    // next payload unit start. Null when the PID has no lane or the frame
    // was damaged, broken or too large. The first frame with data after a
    // frame was lost (discarded, or without its start) carries
    // ContentPacket::kFlagFramesDropped.
    std::shared_ptr<ContentPacket> dumpPacket(uint16_t pid) EXCLUDES(mutex_);

    // RC: packets queued. Video: packets taken for the frames not yet
    // dumped.
    std::size_t queueSize(uint16_t pid) const EXCLUDES(mutex_);
    std::size_t poolSize() const { return pool_.size(); }
    // Names the demux mutex in the annotations of the reader's functions
    // that keep it.
    Mutex& mutex() const RETURN_CAPABILITY(mutex_) { return mutex_; }
    // The PID's clock mapping, created on first use.
    PtsTime& ptsTime(uint16_t pid) { return ptsTimes_.try_emplace(pid).first->second; }

    // What frame assembly knows about one video PID; the reader thread's
    // handle for the *Kept operations.
    struct Lane;
    // The PID's lane, or null (RC and unknown PIDs): a lookup in an array.
    Lane* laneOf(uint16_t pid) const noexcept { return slots_[slotOf_[pid & 0x1FFF]]; }

    // The reader thread's per-packet operations, under the kept mutex. The
    // packet's bytes need to stay where they are only until the chunk ends
    // (letGo()).
    void pushRcKept(const uint8_t* packet) REQUIRES(mutex_);
    bool acceptKept(Lane& lane, const TsPacket& packet) REQUIRES(mutex_);
    void feedKept(Lane& lane, const TsPacket& packet) REQUIRES(mutex_);
    std::shared_ptr<ContentPacket> dumpKept(Lane& lane) REQUIRES(mutex_);
    // Most packets: the next one in order of a frame being assembled,
    // undamaged, with a payload and no start. Takes such a packet whole, as
    // acceptKept and feedKept would, and is false for any other, leaving
    // the lane as it was for them.
    bool continueKept(Lane& lane, const TsPacket& packet) REQUIRES(mutex_);

private:
    // A frame completed by the next one's start before it was dumped.
    struct Completed {
        std::shared_ptr<ContentPacket> frame;
        uint32_t decodeLead = 0;
        // Damaged, too large or with packets missing.
        bool lost = false;
        std::size_t packets = 0;
    };

public:
    struct Lane {
        uint16_t pid = 0;
        PtsTime* ptsTime = nullptr;
        ContinuityCheck continuity;
        // The PID's last packet with a payload, for telling a duplicate
        // from sixteen lost packets: where it lies in the chunk, or in
        // lastCopy once the chunk has ended.
        const uint8_t* last = nullptr;
        std::array<uint8_t, kTsPacketSize> lastCopy {};
        // The frame being assembled; null until a packet needs one.
        std::shared_ptr<ContentPacket> frame;
        FrameWriter writer;
        uint32_t decodeLead = 0;
        // Packets taken since the last frame was completed.
        std::size_t packets = 0;
        // The frame had a damaged packet or grew too large: the rest of its
        // packets are skipped and it is discarded.
        bool damaged = false;
        // Packets are missing among those of the current frame.
        bool broken = false;
        // A frame was lost since the last one returned with data.
        bool lost = false;
        // A frame has started since the lane was cleared: packets before
        // the first start are where the stream was joined, not a loss.
        bool joined = false;
        // The frame being assembled has its start.
        bool started = false;
        // Only for callers that push a frame's successor before dumping it.
        std::deque<Completed> completed;
    };

private:
    void lockForReader() ACQUIRE(mutex_);
    // kept_ says that this thread holds mutex_, from an earlier call.
    void assertKept() const ASSERT_CAPABILITY(mutex_) { }
    void release() RELEASE(mutex_);

    ContentPacket& frameOf(Lane& lane) REQUIRES(mutex_);
    void startFrame(Lane& lane, ContentPacket& frame, const TsPacket& packet) REQUIRES(mutex_);
    void append(Lane& lane, const uint8_t* bytes, std::size_t size) REQUIRES(mutex_);
    // Ends the lane's current frame, leaving the lane without one.
    Completed complete(Lane& lane) REQUIRES(mutex_);
    void pushLocked(TsBuffer&& packet, unsigned int limit) REQUIRES(mutex_);
    void resetLane(Lane& lane) REQUIRES(mutex_);
    // The lanes' last packets leave the chunk, which is about to be
    // replaced.
    void keepLastPackets() REQUIRES(mutex_);

    // Guards the RC queue and the lanes' contents (the tables that find
    // them do not change once the reader has set them up). Taken after the
    // reader mutex and before the pool's.
    mutable Mutex mutex_;
    // The reader thread keeps mutex_; read and written by it only.
    bool kept_ = false;
    BufferPool pool_;
    FramePool frames_;
    bool hasRc_ = false;
    PacketQueue rc_ GUARDED_BY(mutex_);
    // Lanes by PID: a slot number per PID (0: none), then the lane.
    static constexpr std::size_t kMaxLanes = 8;
    std::vector<std::unique_ptr<Lane>> owned_;
    std::array<uint8_t, 0x2000> slotOf_ {};
    std::array<Lane*, kMaxLanes + 1> slots_ {};
    std::map<uint16_t, PtsTime> ptsTimes_;
};

inline void Demux::append(Lane& lane, const uint8_t* bytes, std::size_t size)
{
    if (size > kMaxFrameBytes - lane.writer.written()) {
        lane.damaged = true;
        return;
    }
    lane.writer.append(bytes, size);
}

inline bool Demux::continueKept(Lane& lane, const TsPacket& packet)
{
    // No transport error, no start, a payload; the counter last, since it
    // is taken when it follows.
    const uint8_t* const bytes = packet.bytes();
    if ((bytes[1] & 0xC0) != 0 || !packet.hasPayload() || !lane.started || lane.damaged
        || !lane.continuity.follows(packet.continuityCounter()))
        return false;
    lane.last = bytes;
    ++lane.packets;
    const std::size_t offset = packet.payloadOffset();
    if (offset < kTsPacketSize)
        append(lane, bytes + offset, kTsPacketSize - offset);
    return true;
}

} // namespace ite

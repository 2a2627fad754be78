#pragma once
// Reads the transport stream of one receiver on a thread of its own and
// sorts it: return-channel packets into the RC queue, video packets into
// their PID's queue, and at each PES start the PID's previous frame into its
// frame queue, where the stream readers take it with getPacket.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "ts/ContentPacket.h"
#include "ts/Demux.h"
#include "ts/DevReadThread.h"
#include "ts/DeviceBuffer.h"
#include "ts/FrameHold.h"
#include "ts/FrameQueue.h"
#include "ts/TsPacket.h"
#include "ts/TsPids.h"

namespace ite {

class It930x;

class DevReader {
public:
    // Frames queued per PID, and their bytes; beyond either the oldest are
    // dropped (the newest frame is always queued).
    static constexpr std::size_t kMaxQueuedFrames = FrameQueue::kCapacity;
    static constexpr std::size_t kMaxQueuedBytes = 4u << 20;
    // Until a consumer has asked for a PID's frames, its queue holds only
    // the current group of pictures, from its keyframe, and only as far as
    // this many bytes; the rest of a group that does not fit is dropped.
    // Frames of an encoder nobody reads yet are of use only to a consumer
    // that comes later, which needs the newest keyframe and what follows.
    // 256 KiB holds a 1080p keyframe and a few frames after it (a larger
    // keyframe is held whole); a group held in full would cost each
    // receiver megabytes while its host has not begun to read.
    static constexpr std::size_t kMaxUnaskedBytes = 1u << 18;
    // A frame preceded by more damaged packets than this stops the reader.
    static constexpr uint16_t kMaxTransportErrors = 50;

    // Not primed and not reading; the queues of the fixed PIDs exist, empty.
    explicit DevReader(It930x* device = nullptr);
    ~DevReader();
    DevReader(const DevReader&) = delete;
    DevReader& operator=(const DevReader&) = delete;

    // Attaches the device (priming the buffer) and starts the reader thread.
    // A time limit of 0 reads until stopped; otherwise only RC packets are
    // kept until the limit has passed.
    void start(It930x* device, unsigned int timeLimitMs);
    // Ends the reader thread and detaches the device. From the reader thread
    // itself it only tells the thread to end; a later stop() or wait() from
    // another thread joins it.
    void stop();
    // Joins a thread that ends by itself (time limit, read failure).
    void wait();
    // A reader thread is registered and reading.
    bool isReading() const;
    // Names the current (or last) run of the reader, from one start() to the
    // next, uniquely in the process: frames of different runs have a gap
    // between them. 0 before the first start.
    uint64_t run() const { return run_.load(); }

    // One packet from the device buffer. False when reading failed or the
    // packet was out of sync. The frames that the packets of a chunk
    // complete are queued, and waiters woken, once the chunk is used up (or
    // a step fails). Called by the reader thread only, which between the
    // steps of a chunk keeps the demux mutex and so calls nothing there that
    // takes the reader mutex (subscribe, getPacket).
    bool readStep(bool rcOnly) NO_THREAD_SAFETY_ANALYSIS;

    // Both empty the PID's queues and create its frame queue; subscribe is
    // true for the fixed PIDs.
    bool subscribe(uint16_t pid);
    void unsubscribe(uint16_t pid);
    // Copies the oldest queued RC packet, header included, into the 188
    // bytes of an RC packet buffer. Never waits for a packet (at most for the
    // reader to finish sorting a chunk).
    bool getRcPacket(std::span<uint8_t, kTsPacketSize> out);

    // Assembles the PID's queued packets into a frame, queues it and wakes
    // the waiters. Called by the reader thread only.
    void dumpPacket(uint16_t pid);
    // The PID's oldest frame, waiting up to timeout (once) when there is
    // none. Null for a PID without a frame queue or when nothing came. A set
    // abort flag skips the wait; it is read under the reader mutex, so a
    // caller that sets it and then calls notifyFrameWaiters() never misses
    // the waiter. So does a release of the waiters since releasedAfter (a
    // count of releases() the caller read before it looked whether its
    // source is still there), so that a release between that look and the
    // wait is not missed either.
    std::shared_ptr<ContentPacket> getPacket(uint16_t pid, const std::chrono::milliseconds& timeout,
        const std::atomic<bool>* abort = nullptr, std::optional<uint64_t> releasedAfter = std::nullopt);
    // Queues an assembled frame on the PID's frame queue and wakes the
    // waiters, as assembly does; for any thread.
    void queueFrame(uint16_t pid, std::shared_ptr<ContentPacket> frame);
    // Wakes every getPacket that waits, for any PID.
    void notifyFrameWaiters();
    // Ends every wait for a frame, and every wait about to start from a look
    // made before (see getPacket): the frames waited for are not coming from
    // here (the reader stopped or ended, or the camera moved elsewhere).
    // Stopping the reader and the end of its thread do it themselves.
    void releaseWaiters();
    // How many releases there were.
    uint64_t releases() const;
    // The getPacket calls waiting for a frame now, so that a test can act
    // once a call waits rather than guess when it does.
    std::size_t frameWaiters() const;
    // The wake-ups that queued frames of the PID sent its waiters: one when
    // its queue goes from empty to not empty while someone waits for it.
    std::size_t wakeUps(uint16_t pid) const;
    // Frames in the PID's queue now.
    std::size_t queuedFrames(uint16_t pid) const;

    // The transmitter an RC transport packet names, if it names one.
    using TransmitterOf = bool (*)(std::span<const uint8_t, kTsPacketSize> packet, uint16_t& txID);
    // From now on, an RC packet that names another transmitter than txID
    // (by transmitterOf) means that the channel carries another camera: no
    // frame is queued from then on, until the next call. A null function
    // ends the watch. For any thread.
    void watchTransmitter(uint16_t txID, TransmitterOf transmitterOf);
    // Another transmitter than the watched one was heard since the watch
    // began.
    bool foreignTransmitterHeard() const { return foreignIn_.load() == watch_.load(); }
    // While a transmitter is watched, a break in the video that a change of
    // transmitter would make holds the frames back (getPacket sees none)
    // until the next RC packet says whose they are, or for at most bound
    // (0: never held). For any thread.
    void setIdentityHold(std::chrono::milliseconds bound);
    // Frames held back now.
    std::size_t heldFrames() const;

    DeviceBuffer& deviceBuffer() { return buffer_; }
    Demux& demux() { return demux_; }

private:
    friend class DevReadThread;

    // Called by the reader thread at its start (with itself) and end (null).
    void registerThread(DevReadThread* thread);
    bool onReaderThread() const;
    void resetQueues(uint16_t pid);
    void joinThread();
    // Keeps the demux mutex, whatever the packet.
    bool step(bool rcOnly) ACQUIRE(demux_.mutex());
    // Holds an RC packet against the watched transmitter.
    void watchRc(const TsPacket& packet);
    // The assembled frame if it is to be queued: null for none, an empty
    // one, or one after so many damaged packets that the reader stops.
    std::shared_ptr<ContentPacket> admit(std::shared_ptr<ContentPacket> frame);
    // The frames of one video PID and their consumers.
    struct FrameStream {
        // Created by subscribe or unsubscribe.
        bool exists = false;
        FrameQueue queue;
        // getPacket calls inside their wait, and those that began waiting
        // since the last wake-up.
        std::size_t waiting = 0;
        std::size_t newWaiters = 0;
        std::size_t wakeUps = 0;
        // A consumer has asked for frames since the queue was reset.
        bool asked = false;
        // Frames are dropped up to the next keyframe.
        bool skipping = false;
        // The next frame queued follows dropped ones.
        bool markNext = false;
    };
    // The PID's stream (null for other PIDs) and its signal.
    static int streamIndex(uint16_t pid);
    FrameStream* streamOf(uint16_t pid) REQUIRES(mutex_);
    // Queues the frame; true when a waiter of its PID is to be woken. held:
    // a frame the identity hold lets go, which it has looked at.
    bool enqueue(uint16_t pid, std::shared_ptr<ContentPacket> frame, bool held = false) REQUIRES(mutex_);
    // Whether the identity hold keeps the frame; first queues what it lets go.
    bool holdBack(uint16_t pid, std::shared_ptr<ContentPacket>& frame) REQUIRES(mutex_);
    void settleHold() REQUIRES(mutex_);
    // At the end of a chunk: a hold may have come to its end without a frame.
    void settleHoldAlone();
    // Which PIDs' waiters to wake, by their place in kVideoPids.
    using Wakes = std::array<bool, kVideoPids.size()>;
    // Adds the PIDs the hold let frames go to and forgets them.
    void takeReleasedWakes(Wakes& wake) REQUIRES(mutex_);
    void notify(const Wakes& wake);
    // For a PID nobody asked for yet: false when the frame is dropped.
    bool keepUnasked(FrameStream& stream, const ContentPacket& frame) REQUIRES(mutex_);
    // Queues the frames the step assembled and wakes their waiters.
    void publishAssembled();
    // Whether anyone began waiting since the last wake-up.
    static bool takeNewWaiters(FrameStream& stream);
    // Ends a chunk's run of steps: lets go of the demux mutex, then queues
    // what was assembled.
    void finishChunk();
    // How long a consumer looks for its PID's next frame before it waits on
    // the signal, when the last frame came no longer ago than this.
    static constexpr std::chrono::microseconds kLookWindow { 200 };
    // For a consumer that found its queue empty: while frames come faster
    // than a waiter can be woken, looks for the next one (frames queued
    // beyond `queued`) for up to kLookWindow or the timeout, without the
    // mutex; returns at once for a stream at its usual pace.
    void lookForFrame(
        std::size_t index, uint64_t queued, std::chrono::milliseconds timeout, const std::atomic<bool>* abort) const;

    // Guards streams_ and registered_. Outermost lock of a reader: the
    // demux mutex may be taken under it, never the other way round.
    mutable Mutex mutex_;
    DeviceBuffer buffer_;
    Demux demux_;
    // By the PID's place in kVideoPids.
    std::array<FrameStream, kVideoPids.size()> streams_ GUARDED_BY(mutex_);
    // Signals a frame queued for the PID of the same place; used with
    // mutex_.
    std::array<ConditionVariable, kVideoPids.size()> signals_;
    // Frames queued per PID, and when the last one was (steady clock), for
    // a consumer that looks for the next frame without the mutex.
    struct FrameFlow {
        std::atomic<uint64_t> queued { 0 };
        std::atomic<std::chrono::steady_clock::rep> lastQueued { 0 };
    };
    std::array<FrameFlow, kVideoPids.size()> flows_;
    DevReadThread* registered_ GUARDED_BY(mutex_) = nullptr;
    // Counts releaseWaiters().
    uint64_t releases_ GUARDED_BY(mutex_) = 0;
    // The body of the current or last reader thread; replaced only after that
    // thread was joined, so the stop flag can be set before it registers.
    std::unique_ptr<DevReadThread> job_;
    qv::utils::thread thread_;
    std::atomic<bool> running_ { false };
    std::atomic<uint64_t> run_ { 0 };
    // The watched transmitter (0: none) and how to read an RC packet's;
    // set by any thread, read by the reader thread.
    std::atomic<TransmitterOf> transmitterOf_ { nullptr };
    std::atomic<uint16_t> watchedTx_ { 0 };
    // Numbers the watches; the number of the watch under which another
    // transmitter was heard (0: none, as no watch has that number).
    std::atomic<uint64_t> watch_ { 1 };
    std::atomic<uint64_t> foreignIn_ { 0 };
    // RC packets of the watched transmitter heard; reader thread writes.
    std::atomic<uint64_t> servedHeard_ { 0 };
    FrameHold hold_ GUARDED_BY(mutex_);
    // What the hold lets go, on its way to the queues; kept for its room.
    FrameHold::Released released_ GUARDED_BY(mutex_);
    // The PIDs settleHold() let frames go to whose waiters are to be woken.
    Wakes releasedWakes_ GUARDED_BY(mutex_) {};
    // hold_ holds frames: read by the reader thread without mutex_.
    std::atomic<bool> holding_ { false };
    // Frames the packet step assembled and not yet queued; reader thread
    // only. Bounded, so that a chunk fed from memory cannot grow it.
    static constexpr std::size_t kMaxAssembled = 64;
    std::vector<std::pair<uint16_t, std::shared_ptr<ContentPacket>>> assembled_;
};

} // namespace ite

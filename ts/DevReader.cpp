#include "ts/DevReader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/MutexLocker.h"
#include "ts/KeyFrame.h"
#include "ts/TsPids.h"

namespace ite {

DevReader::DevReader(It930x* device)
    : buffer_(device)
{
    assembled_.reserve(kMaxAssembled);
    demux_.addPid(kRcPid);
    for (const uint16_t pid : kVideoPids)
        demux_.addPid(pid);
}

DevReader::~DevReader()
{
    stop();
}

void DevReader::start(It930x* device, unsigned int timeLimitMs)
{
    // A thread that ended by itself is joined before it is replaced; one
    // still reading is told to end first rather than abandoned.
    if (thread_.joinable()) {
        job_->requestStop();
        joinThread();
    }
    // Counted for all readers, so that a run is never taken for another
    // reader's.
    static std::atomic<uint64_t> runs { 0 };
    run_.store(++runs);
    buffer_.setDevice(device);
    job_ = std::make_unique<DevReadThread>(*this, timeLimitMs);
    try {
        thread_ = qv::utils::thread([job = job_.get()] { (*job)(); });
        running_.store(true);
    } catch (const std::system_error& e) {
        // No thread: the reader stays idle, which its owner notices.
        Diagnostics::rez(Diagnostics::Level::Error, std::string("cannot start a device reader thread: ") + e.what());
    }
}

void DevReader::stop()
{
    if (onReaderThread()) {
        // The thread cannot join itself: it ends after its current step and
        // whoever stops or waits next joins it.
        job_->requestStop();
        buffer_.setDevice(nullptr);
        buffer_.clear();
        return;
    }
    if (running_.load()) {
        job_->requestStop();
        joinThread();
        running_.store(false);
    }
    registerThread(nullptr);
    buffer_.setDevice(nullptr);
    buffer_.clear();
    releaseWaiters();
}

void DevReader::wait()
{
    if (!running_.load() || onReaderThread())
        return;
    joinThread();
    running_.store(false);
}

void DevReader::joinThread()
{
    try {
        if (thread_.joinable())
            thread_.join();
    } catch (const std::exception&) {
    }
}

bool DevReader::isReading() const
{
    MutexLocker lock(mutex_);
    return registered_ != nullptr;
}

void DevReader::registerThread(DevReadThread* thread)
{
    {
        MutexLocker lock(mutex_);
        registered_ = thread;
    }
    // A thread that ended, by itself too (a lost device), sends nothing more.
    if (!thread)
        releaseWaiters();
}

bool DevReader::onReaderThread() const
{
    const DevReadThread* thread = DevReadThread::current();
    return thread && thread->reader() == this;
}

void DevReader::finishChunk()
{
    demux_.letGo();
    settleHoldAlone();
    publishAssembled();
}

void DevReader::publishAssembled()
{
    if (assembled_.empty())
        return;
    Wakes wake {};
    {
        MutexLocker lock(mutex_);
        for (auto& [pid, frame] : assembled_) {
            if (enqueue(pid, std::move(frame)))
                wake[static_cast<std::size_t>(streamIndex(pid))] = true;
        }
        takeReleasedWakes(wake);
    }
    assembled_.clear();
    notify(wake);
}

// Waiters that began waiting before the last wake-up have been woken and
// will look at the queue when they run; only waiters since then need
// another one. This spares the reader thread a wake-up per chunk while the
// consumers are still on their way back from the last one (waking costs a
// system call, and a second wake-up waits for the first to be taken up).
bool DevReader::takeNewWaiters(FrameStream& stream)
{
    const bool any = stream.newWaiters != 0;
    stream.newWaiters = 0;
    return any;
}

int DevReader::streamIndex(uint16_t pid)
{
    for (std::size_t i = 0; i < kVideoPids.size(); ++i) {
        if (kVideoPids[i] == pid)
            return static_cast<int>(i);
    }
    return -1;
}

DevReader::FrameStream* DevReader::streamOf(uint16_t pid)
{
    const int index = streamIndex(pid);
    return index < 0 ? nullptr : &streams_[static_cast<std::size_t>(index)];
}

// Every step keeps the demux mutex, a packet that is not queued too, so that
// a chunk holds it from its first step to its end whatever its packets are.
// The device is read before, never under it.
// Inlined into readStep, its only caller: a call per packet costs as much
// as the checks of most packets.
[[gnu::always_inline]] inline bool DevReader::step(bool rcOnly)
{
    const uint8_t* const bytes = buffer_.nextPacket();
    demux_.keep();
    if (!bytes)
        return false;
    const TsPacket view(bytes);
    // Sync is found once, when the thread starts; losing it ends the thread.
    if (!view.hasSync())
        return false;
    const uint16_t pid = view.pid();
    if (pid == kRcPid) {
        watchRc(view);
        demux_.pushRcKept(bytes);
        return true;
    }
    Demux::Lane* const lane = rcOnly ? nullptr : demux_.laneOf(pid);
    if (!lane || demux_.continueKept(*lane, view) || !demux_.acceptKept(*lane, view))
        return true;
    // The packet that starts frame k + 1 is not part of frame k.
    if (view.payloadUnitStart()) {
        if (std::shared_ptr<ContentPacket> frame = admit(demux_.dumpKept(*lane)))
            assembled_.emplace_back(pid, std::move(frame));
        // A reader that stopped itself let go of the demux mutex.
        demux_.keepAgain();
    }
    demux_.feedKept(*lane, view);
    return true;
}

// A chunk's packets are sorted under one hold of the demux mutex, and the
// frames it completes are queued and announced together: they arrived
// together anyway, and doing it per packet and per frame would take the
// locks from the other threads for each and wake the consumers (a system
// call) for each. The chunk ends before the next packet needs the device,
// where the thread may block, or when the step failed.
//
// Whether a step ends its chunk, and so lets the demux go, depends on the
// buffer: the analysis cannot follow a hold that outlasts the call.
bool DevReader::readStep(bool rcOnly)
{
    const bool read = step(rcOnly);
    if (!read || buffer_.available() < kTsPacketSize || assembled_.size() == kMaxAssembled)
        finishChunk();
    return read;
}

bool DevReader::subscribe(uint16_t pid)
{
    if (pid != kRcPid && !isVideoPid(pid))
        return false;
    resetQueues(pid);
    return true;
}

void DevReader::unsubscribe(uint16_t pid)
{
    resetQueues(pid);
}

void DevReader::resetQueues(uint16_t pid)
{
    MutexLocker lock(mutex_);
    if (FrameStream* const stream = streamOf(pid)) {
        stream->exists = true;
        stream->queue.clear();
        // A consumer that waits already has asked.
        stream->asked = stream->waiting != 0;
        stream->skipping = false;
        stream->markNext = false;
        hold_.reset(pid);
        holding_.store(hold_.holding());
        demux_.clear(pid);
    } else if (pid == kRcPid) {
        demux_.clear(kRcPid);
    }
}

bool DevReader::getRcPacket(std::span<uint8_t, kTsPacketSize> out)
{
    const TsBuffer packet = demux_.popRC();
    if (packet.empty())
        return false;
    std::memcpy(out.data(), packet.data(), kTsPacketSize);
    return true;
}

void DevReader::dumpPacket(uint16_t pid)
{
    finishChunk();
    if (std::shared_ptr<ContentPacket> frame = admit(demux_.dumpPacket(pid)))
        queueFrame(pid, std::move(frame));
}

void DevReader::queueFrame(uint16_t pid, std::shared_ptr<ContentPacket> frame)
{
    Wakes wake {};
    {
        MutexLocker lock(mutex_);
        if (enqueue(pid, std::move(frame)))
            wake[static_cast<std::size_t>(streamIndex(pid))] = true;
        takeReleasedWakes(wake);
    }
    notify(wake);
}

std::shared_ptr<ContentPacket> DevReader::admit(std::shared_ptr<ContentPacket> frame)
{
    if (!frame)
        return nullptr;
    // So many damaged packets mean the signal is gone; the watchdog sees the
    // reader end and recovers.
    if (frame->transportErrors > kMaxTransportErrors) {
        // Never under the demux mutex: stopping may take the reader mutex.
        demux_.letGo();
        stop();
        return nullptr;
    }
    if (frame->data.empty())
        return nullptr;
    return frame;
}

void DevReader::watchTransmitter(uint16_t txID, TransmitterOf transmitterOf)
{
    {
        // Frames held for the last transmitter are no one's now.
        MutexLocker lock(mutex_);
        hold_.reset();
        holding_.store(false);
    }
    // The function first: the reader thread reads it once it sees the id.
    transmitterOf_.store(transmitterOf);
    watchedTx_.store(transmitterOf ? txID : 0);
    // Last: a reader thread that read the old watch may still find its
    // packet foreign, but under the old watch's number, which no longer
    // counts.
    watch_.fetch_add(1);
}

void DevReader::watchRc(const TsPacket& packet)
{
    // The watch's number first: what is read after it is that watch's or a
    // later one's.
    const uint64_t watch = watch_.load();
    const uint16_t watched = watchedTx_.load();
    const TransmitterOf transmitterOf = transmitterOf_.load();
    if (watched == 0 || !transmitterOf || foreignIn_.load(std::memory_order_relaxed) == watch)
        return;
    uint16_t txID = 0;
    if (!transmitterOf(std::span<const uint8_t, kTsPacketSize>(packet.bytes(), kTsPacketSize), txID))
        return;
    if (txID != watched)
        foreignIn_.store(watch);
    else
        servedHeard_.fetch_add(1);
}

void DevReader::setIdentityHold(std::chrono::milliseconds bound)
{
    MutexLocker lock(mutex_);
    hold_.setBound(bound);
}

std::size_t DevReader::heldFrames() const
{
    MutexLocker lock(mutex_);
    return hold_.held();
}

bool DevReader::holdBack(uint16_t pid, std::shared_ptr<ContentPacket>& frame)
{
    // Without a watched transmitter no RC packet could tell whose they are.
    if (watchedTx_.load() == 0 || hold_.bound().count() <= 0)
        return false;
    settleHold();
    const bool kept = hold_.keep(pid, frame, Clock::get().steadyNow(), servedHeard_.load());
    holding_.store(hold_.holding());
    return kept;
}

void DevReader::settleHold()
{
    if (hold_.settle(Clock::get().steadyNow(), servedHeard_.load(), foreignTransmitterHeard(), released_)
        == FrameHold::Outcome::Released) {
        for (auto& [pid, frame] : released_) {
            if (enqueue(pid, std::move(frame), true))
                releasedWakes_[static_cast<std::size_t>(streamIndex(pid))] = true;
        }
        released_.clear();
    }
    holding_.store(hold_.holding());
}

void DevReader::settleHoldAlone()
{
    if (!holding_.load())
        return;
    Wakes wake {};
    {
        MutexLocker lock(mutex_);
        settleHold();
        takeReleasedWakes(wake);
    }
    notify(wake);
}

void DevReader::takeReleasedWakes(Wakes& wake)
{
    for (std::size_t i = 0; i < wake.size(); ++i)
        wake[i] = wake[i] || releasedWakes_[i];
    releasedWakes_ = {};
}

void DevReader::notify(const Wakes& wake)
{
    for (std::size_t i = 0; i < wake.size(); ++i) {
        if (wake[i])
            signals_[i].notifyAll();
    }
}

bool DevReader::enqueue(uint16_t pid, std::shared_ptr<ContentPacket> frame, bool held)
{
    // Whatever comes now is another camera's.
    if (foreignTransmitterHeard())
        return false;
    if (!held && holdBack(pid, frame))
        return false;
    FrameStream* const stream = streamOf(pid);
    if (!stream || !stream->exists)
        return false;
    if ((!stream->asked || stream->skipping) && !keepUnasked(*stream, *frame))
        return false;
    FrameQueue& queue = stream->queue;
    const bool wasEmpty = queue.empty();
    const std::size_t bytes = frame->data.size();
    while (!queue.empty() && (queue.size() >= kMaxQueuedFrames || queue.bytes() + bytes > kMaxQueuedBytes)) {
        queue.pop_front();
        if (queue.empty())
            stream->markNext = true;
        else
            queue.front()->flags |= ContentPacket::kFlagFramesDropped;
    }
    if (stream->markNext) {
        frame->flags |= ContentPacket::kFlagFramesDropped;
        stream->markNext = false;
    }
    queue.push_back(std::move(frame));
    FrameFlow& flow = flows_[static_cast<std::size_t>(streamIndex(pid))];
    flow.lastQueued.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    flow.queued.fetch_add(1, std::memory_order_release);
    if (!wasEmpty || !takeNewWaiters(*stream))
        return false;
    ++stream->wakeUps;
    return true;
}

// A keyframe replaces the group before it, which a consumer that comes
// later could not use; a group that outgrows the bound is dropped up to the
// next keyframe, and the frame after such a gap carries the mark.
bool DevReader::keepUnasked(FrameStream& stream, const ContentPacket& frame)
{
    if (KeyFrame::starts(frame.data.data(), frame.data.size())) {
        stream.skipping = false;
        if (!stream.asked) {
            stream.queue.clear();
            stream.markNext = false;
        }
        return true;
    }
    if (!stream.skipping && (stream.queue.empty() || stream.queue.bytes() + frame.data.size() <= kMaxUnaskedBytes))
        return true;
    stream.skipping = true;
    stream.markNext = true;
    return false;
}

// A wake-up costs the waking thread a system call and the other core an
// interrupt, more than the reader spends sorting a chunk: when chunks come
// back to back (a device with a backlog, a stream fed from memory), a
// consumer that looks for its next frame for a moment is spared the wait
// and the reader the wake-up. A stream at its usual pace, a frame every
// few tens of milliseconds, never looks.
void DevReader::lookForFrame(
    std::size_t index, uint64_t queued, std::chrono::milliseconds timeout, const std::atomic<bool>* abort) const
{
    using Steady = std::chrono::steady_clock;
    const FrameFlow& flow = flows_[index];
    const Steady::time_point now = Steady::now();
    const Steady::time_point last(Steady::duration(flow.lastQueued.load(std::memory_order_relaxed)));
    if (timeout <= std::chrono::milliseconds::zero() || now - last > kLookWindow)
        return;
    const Steady::time_point until = now + std::min<Steady::duration>(kLookWindow, timeout);
    while (
        flow.queued.load(std::memory_order_acquire) == queued && !(abort && abort->load()) && Steady::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
}

std::shared_ptr<ContentPacket> DevReader::getPacket(uint16_t pid, const std::chrono::milliseconds& timeout,
    const std::atomic<bool>* abort, std::optional<uint64_t> releasedAfter)
{
    const int index = streamIndex(pid);
    if (index >= 0) {
        uint64_t queued = 0;
        {
            MutexLocker lock(mutex_);
            FrameStream& stream = streams_[static_cast<std::size_t>(index)];
            if (stream.exists && !stream.queue.empty()) {
                stream.asked = true;
                return stream.queue.take_front();
            }
            queued = flows_[static_cast<std::size_t>(index)].queued.load(std::memory_order_relaxed);
        }
        lookForFrame(static_cast<std::size_t>(index), queued, timeout, abort);
    }
    MutexLocker lock(mutex_);
    FrameStream* const stream = streamOf(pid);
    if (!stream || !stream->exists)
        return nullptr;
    stream->asked = true;
    FrameQueue& queue = stream->queue;
    // One wait only; only a frame of this PID or notifyFrameWaiters() ends
    // it early. An abort raised before this check is seen here; one raised
    // after it is followed by a notification that can only come once this
    // thread waits.
    if (queue.empty()) {
        if ((abort && abort->load()) || (releasedAfter && *releasedAfter != releases_))
            return nullptr;
        ++stream->newWaiters;
        ++stream->waiting;
        signals_[static_cast<std::size_t>(streamIndex(pid))].waitFor(mutex_, timeout);
        --stream->waiting;
        if (queue.empty())
            return nullptr;
    }
    return queue.take_front();
}

std::size_t DevReader::frameWaiters() const
{
    MutexLocker lock(mutex_);
    std::size_t waiting = 0;
    for (const FrameStream& stream : streams_)
        waiting += stream.waiting;
    return waiting;
}

std::size_t DevReader::wakeUps(uint16_t pid) const
{
    MutexLocker lock(mutex_);
    const int index = streamIndex(pid);
    return index < 0 ? 0 : streams_[static_cast<std::size_t>(index)].wakeUps;
}

void DevReader::releaseWaiters()
{
    {
        MutexLocker lock(mutex_);
        ++releases_;
        for (FrameStream& stream : streams_)
            takeNewWaiters(stream);
    }
    for (ConditionVariable& signal : signals_)
        signal.notifyAll();
}

uint64_t DevReader::releases() const
{
    MutexLocker lock(mutex_);
    return releases_;
}

std::size_t DevReader::queuedFrames(uint16_t pid) const
{
    MutexLocker lock(mutex_);
    const int index = streamIndex(pid);
    return index < 0 ? 0 : streams_[static_cast<std::size_t>(index)].queue.size();
}

void DevReader::notifyFrameWaiters()
{
    {
        MutexLocker lock(mutex_);
        for (FrameStream& stream : streams_)
            takeNewWaiters(stream);
    }
    for (ConditionVariable& signal : signals_)
        signal.notifyAll();
}

} // namespace ite

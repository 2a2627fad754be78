#include "ts/DevReader.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <system_error>

#include "platform/Clock.h"
#include "platform/MutexLocker.h"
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
        std::cout << "REZ930_ERROR: cannot start a device reader thread: " << e.what() << std::endl;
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
    bool wake = false;
    {
        MutexLocker lock(mutex_);
        for (auto& [pid, frame] : assembled_)
            enqueue(pid, std::move(frame));
        wake = takeNewWaiters();
    }
    assembled_.clear();
    if (wake)
        frameSignal_.notifyAll();
}

// Waiters that began waiting before the last wake-up have been woken and
// will look at the queues when they run; only waiters since then need
// another one. This spares the reader thread a wake-up per chunk while the
// consumers are still on their way back from the last one (waking costs a
// system call, and a second wake-up waits for the first to be taken up).
bool DevReader::takeNewWaiters()
{
    const bool any = newWaiters_ != 0;
    newWaiters_ = 0;
    return any;
}

// Every step keeps the demux mutex, a packet that is not queued too, so that
// a chunk holds it from its first step to its end whatever its packets are.
// The device is read before, never under it.
bool DevReader::step(bool rcOnly)
{
    TsBuffer packet = demux_.takeBuffer();
    if (buffer_.read(packet.data(), static_cast<int>(kTsPacketSize)) != static_cast<int>(kTsPacketSize)) {
        demux_.keep();
        return false;
    }
    const TsPacket view = packet.packet();
    // Sync is found once, when the thread starts; losing it ends the thread.
    if (!view.hasSync()) {
        demux_.keep();
        return false;
    }
    const uint16_t pid = view.pid();
    if (pid == kRcPid) {
        watchRc(view);
        demux_.pushRC(std::move(packet));
        return true;
    }
    if (!rcOnly && demux_.accept(view)) {
        // The packet that starts frame k + 1 is not part of frame k.
        if (view.payloadUnitStart()) {
            if (std::shared_ptr<ContentPacket> frame = assemble(pid))
                assembled_.emplace_back(pid, std::move(frame));
        }
        demux_.push(std::move(packet), kVideoQueueLimit);
    } else {
        demux_.keep();
    }
    // Still here when it was not queued.
    packet.recycle();
    return true;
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
    if (isVideoPid(pid)) {
        frameQueues_[pid].clear();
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
    if (std::shared_ptr<ContentPacket> frame = assemble(pid))
        queueFrame(pid, std::move(frame));
}

void DevReader::queueFrame(uint16_t pid, std::shared_ptr<ContentPacket> frame)
{
    bool wake = false;
    {
        MutexLocker lock(mutex_);
        enqueue(pid, std::move(frame));
        wake = takeNewWaiters();
    }
    if (wake)
        frameSignal_.notifyAll();
}

std::shared_ptr<ContentPacket> DevReader::assemble(uint16_t pid)
{
    std::shared_ptr<ContentPacket> frame = demux_.dumpPacket(pid);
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
    foreignHeard_.store(false);
}

void DevReader::watchRc(const TsPacket& packet)
{
    const uint16_t watched = watchedTx_.load();
    const TransmitterOf transmitterOf = transmitterOf_.load();
    if (watched == 0 || !transmitterOf || foreignHeard_.load(std::memory_order_relaxed))
        return;
    uint16_t txID = 0;
    if (!transmitterOf(std::span<const uint8_t, kTsPacketSize>(packet.bytes(), kTsPacketSize), txID))
        return;
    if (txID != watched)
        foreignHeard_.store(true);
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
    if (hold_.settle(Clock::get().steadyNow(), servedHeard_.load(), foreignHeard_.load(), released_)
        == FrameHold::Outcome::Released) {
        for (auto& [pid, frame] : released_)
            enqueue(pid, std::move(frame), true);
        released_.clear();
    }
    holding_.store(hold_.holding());
}

void DevReader::settleHoldAlone()
{
    if (!holding_.load())
        return;
    bool wake = false;
    {
        MutexLocker lock(mutex_);
        settleHold();
        wake = takeNewWaiters();
    }
    if (wake)
        frameSignal_.notifyAll();
}

void DevReader::enqueue(uint16_t pid, std::shared_ptr<ContentPacket> frame, bool held)
{
    // Whatever comes now is another camera's.
    if (foreignHeard_.load())
        return;
    if (!held && holdBack(pid, frame))
        return;
    const auto it = frameQueues_.find(pid);
    if (it == frameQueues_.end())
        return;
    FrameQueue& queue = it->second;
    while (queue.size() >= kMaxQueuedFrames) {
        queue.pop_front();
        queue.front()->flags |= ContentPacket::kFlagFramesDropped;
    }
    queue.push_back(std::move(frame));
}

std::shared_ptr<ContentPacket> DevReader::getPacket(uint16_t pid, const std::chrono::milliseconds& timeout,
    const std::atomic<bool>* abort, std::optional<uint64_t> releasedAfter)
{
    MutexLocker lock(mutex_);
    const auto it = frameQueues_.find(pid);
    if (it == frameQueues_.end())
        return nullptr;
    FrameQueue& queue = it->second;
    // One wait only: a wake-up for another PID's frame ends it too. An abort
    // raised before this check is seen here; one raised after it is followed
    // by a notification that can only come once this thread waits.
    if (queue.empty()) {
        if ((abort && abort->load()) || (releasedAfter && *releasedAfter != releases_))
            return nullptr;
        ++newWaiters_;
        ++waiting_;
        frameSignal_.waitFor(mutex_, timeout);
        --waiting_;
        if (queue.empty())
            return nullptr;
    }
    std::shared_ptr<ContentPacket> frame = std::move(queue.front());
    queue.pop_front();
    return frame;
}

std::size_t DevReader::frameWaiters() const
{
    MutexLocker lock(mutex_);
    return waiting_;
}

void DevReader::releaseWaiters()
{
    {
        MutexLocker lock(mutex_);
        ++releases_;
        takeNewWaiters();
    }
    frameSignal_.notifyAll();
}

uint64_t DevReader::releases() const
{
    MutexLocker lock(mutex_);
    return releases_;
}

void DevReader::notifyFrameWaiters()
{
    {
        MutexLocker lock(mutex_);
        takeNewWaiters();
    }
    frameSignal_.notifyAll();
}

} // namespace ite

#include "camera/StreamReader.h"

#include <cstdio>
#include <new>
#include <string>

#include "camera/CameraManager.h"
#include "camera/VideoPacket.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/HostCall.h"
#include "platform/MutexLocker.h"
#include "receiver/RxDevice.h"
#include "receiver/Settings.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace ite {

StreamReader::StreamReader(CameraManager* camera, int encoderNumber)
    : camera_(camera)
    , encoderNumber_(encoderNumber)
{
    if (settings.maxFramesPerSecond >= 0)
        watcher_ = std::make_unique<aux::FramesFrequencyWatcher>(settings.maxFramesPerSecond);
}

StreamReader::~StreamReader() = default;

void* StreamReader::queryInterface(const qvpl::QV_GUID& interfaceID)
{
    return answerQuery(interfaceID, { &qvcip::IID_StreamReader, &qvpl::IID_PluginInterface });
}

uint16_t StreamReader::pid() const
{
    return encoderNumber_ == 1 ? kVideoPid1 : kVideoPid0;
}

int StreamReader::getNextData(qvcip::MediaDataPacket** packet)
{
    *packet = nullptr;
    return hostCall("getNextData", static_cast<int>(qvcip::OtherError), [&]() -> int {
        const std::shared_ptr<ContentPacket> frame = nextPacket();
        if (frame && !frame->data.empty()) {
            auto* video = new (std::nothrow) VideoPacket(frame->data.data(), static_cast<uint32_t>(frame->data.size()),
                static_cast<unsigned long>(frame->timestamp));
            if (video && video->data()) {
                // Either way frames were lost just before it: the host
                // waits for the next keyframe.
                if (afterOutage(frameRuns_) || (frame->flags & ContentPacket::kFlagFramesDropped))
                    video->addFlags(VideoPacket::kFlagAfterGap);
                *packet = video;
                return qvcip::NoError;
            }
            // Out of memory: the frame is lost like any other missing frame, and
            // the host thread carries on.
            if (video)
                video->releaseRef();
            // One write: the receiver's threads print meanwhile.
            Diagnostics::rez(Diagnostics::Level::Warning,
                "No memory for a frame of " + std::to_string(frame->data.size()) + " bytes; frame dropped");
        }
        *packet = nullptr;
        Diagnostics::print("[stream] Cam: %d; no data\n", static_cast<int>(camera_->txID()));
        std::fflush(stdout);
        return qvcip::NoData;
    });
}

// The flag is set before the reader's waiters are woken, and getPacket reads
// it under the reader mutex before it waits: an interrupt that comes just
// before the wait starts still ends it at once. A call waits on the receiver
// it found bound when it began, which the camera may have lost since: the
// interrupt wakes that one, and otherwise the bound one.
void StreamReader::interrupt()
{
    hostCall("interrupt", 0, [&]() -> int {
        std::shared_ptr<RxDevice> rx;
        {
            MutexLocker waitLock(waitMutex_);
            rx = waitingOn_;
            if (!rx) {
                MutexLocker lock(camera_->mutex());
                rx = camera_->rxLocked();
            }
            if (!rx || !rx->reader())
                return 0;
            interrupted_.store(true);
        }
        rx->reader()->notifyFrameWaiters();
        return 0;
    });
}

std::shared_ptr<RxDevice> StreamReader::waitTarget()
{
    MutexLocker waitLock(waitMutex_);
    waitingOn_ = camera_->rxDevice();
    return waitingOn_;
}

// The call still holds the receiver, so this is never its last reference.
void StreamReader::waitDone()
{
    MutexLocker waitLock(waitMutex_);
    waitingOn_.reset();
}

// The receiver reference is held through each wait, so that the device
// reader it owns cannot go away under a waiting host thread.
std::shared_ptr<ContentPacket> StreamReader::nextPacket()
{
    Clock& clock = Clock::get();
    // Monotonic: a system clock set back must not keep the host thread here.
    const auto start = clock.steadyNow();
    for (;;) {
        if (clock.steadyNow() - start > kCallLimit) {
            interrupted_.store(false);
            return nullptr;
        }
        std::shared_ptr<ContentPacket> frame = std::move(held_);
        Runs runs = heldRuns_;
        if (!frame) {
            const std::shared_ptr<RxDevice> rx = waitTarget();
            DevReader* reader = rx ? rx->reader() : nullptr;
            // Counted before the looks below: a receiver that goes after
            // them still ends the wait, which then does not start at all.
            const uint64_t released = reader ? reader->releases() : 0;
            runs.before = reader ? reader->run() : 0;
            if (!reader || !reader->isReading() || !rx->hasCamera()) {
                waitDone();
                return nullptr;
            }
            // Bound elsewhere since: wait there instead.
            if (camera_->rxDevice() != rx) {
                waitDone();
                continue;
            }
            frame = reader->getPacket(pid(), kFrameWait, &interrupted_, released);
            runs.after = reader->run();
            waitDone();
            // A receiver that let this camera go during the wait may stream
            // another camera's video by now.
            if (frame && camera_->rxDevice() != rx)
                frame = nullptr;
        }
        if (interrupted_.load()) {
            // The interrupted call ends without a frame; one it already took
            // is not lost but waits for the next call.
            interrupted_.store(false);
            held_ = std::move(frame);
            heldRuns_ = runs;
            return nullptr;
        }
        if (frame) {
            if (framesTooOften()) {
                shutdownReceiver();
                interrupted_.store(false);
                return nullptr;
            }
            if (frame->data.size() > kMaxFrameSize) {
                Diagnostics::rez(Diagnostics::Level::Warning,
                    "Large frame (" + std::to_string(frame->data.size()) + ") detected. Rx Device will be reloaded: ");
                shutdownReceiver();
                interrupted_.store(false);
                return nullptr;
            }
            frameRuns_ = runs;
            return frame;
        }
        // The binding may have changed during the wait.
        if (const std::shared_ptr<RxDevice> bound = camera_->rxDevice())
            bound->processRcQueue();
    }
}

bool StreamReader::afterOutage(Runs runs)
{
    StreamContinuity& continuity = camera_->continuity(encoderNumber_);
    if (runs.after == runs.before)
        return continuity.afterGap(runs.before);
    // The frame may be either run's: the first of the new one, marked.
    continuity.afterGap(runs.before);
    continuity.afterGap(runs.after);
    return true;
}

bool StreamReader::framesTooOften() const
{
    if (!watcher_)
        return false;
    watcher_->gotFrame();
    return watcher_->isOverflow();
}

void StreamReader::shutdownReceiver()
{
    std::shared_ptr<RxDevice> rx;
    {
        MutexLocker lock(camera_->mutex());
        rx = camera_->rxLocked();
    }
    // The receiver takes its own mutex before the camera's.
    if (rx)
        rx->shutdown();
}

} // namespace ite

// The watchdog loop: open the device once, then every 3 s make sure the
// receiver either streams from a transmitter that is still good, or searches
// for one.

#include <algorithm>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "platform/SharedLocker.h"
#include "rc/ChannelTable.h"
#include "rc/RcPacketBuffer.h"
#include "rc/TxDevice.h"
#include "receiver/BoundCamera.h"
#include "receiver/RxDevice.h"
#include "ts/DevReader.h"

namespace ite {

void RxDevice::watchDog()
{
    // A device that cannot be opened waits for the next receiver scan to
    // start another watchdog. A chip that an earlier watchdog left open is
    // kept: its reader may still stream from it.
    if (!chip() && !open())
        return;
    watchDogRunning_.store(true);
    while (!stop_.load()) {
        watchDogCycle();
        // Ends early on the stop flag, so that the receiver is torn down
        // within a check period. A device that was lost is tried sooner:
        // it may be back after a short glitch.
        pause(chip() ? kWatchDogPeriod : kReopenPeriod);
    }
    watchDogRunning_.store(false);
}

void RxDevice::watchDogCycle()
{
    // A lost device is opened again once a cycle until its node is back;
    // the device API prints each failed attempt.
    if (!chip() && !open())
        return;
    stats();
    // A send that failed on a host thread since the last cycle is behind us
    // when this cycle's statistics went through.
    if (!deviceLost())
        deviceFault_.store(false);
    if (deviceLost()) {
        dropDevice();
    } else if (!good() || !hasCamera_.load()) {
        shutdown();
        searchAndConfigure();
    } else if (!reader_->isReading()) {
        std::printf("[Rx watchdog] Rx %d NO READER thread. shutting down.\n", rxID_);
        rememberTransmitter();
        shutdown();
        searchAndConfigure();
    } else if (stalled()) {
        const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(quietFor());
        std::printf("[Rx watchdog] Rx %d NO DATA for %d s. shutting down.\n", rxID_, static_cast<int>(quiet.count()));
        rememberTransmitter();
        shutdown();
        searchAndConfigure();
    } else if (good() && hasCamera_.load()) {
        // Asked again: a host thread may have shut the receiver down. The
        // reader stopped handing over video at the first RC packet of
        // another transmitter; the RC queue shows one that the camera bound
        // is not.
        if (reader_->foreignTransmitterHeard() || foreignTransmitterHeard()) {
            shutdown();
            searchAndConfigure();
        } else if (const auto tx = transmitter_.load(); tx && !tx->isConfigured()) {
            // An earlier start-up exchange gave up; it continues from the
            // replies it got.
            configureTx();
        }
    }
}

void RxDevice::rememberTransmitter()
{
    if (const auto tx = transmitter_.load(); tx && channel_.load() < kChannelCount)
        lost_ = LostTransmitter { tx->txID(), channel_.load() };
}

bool RxDevice::stalled() const
{
    // Before any streaming there is no stream to stall.
    return streamingSince_ != std::chrono::steady_clock::time_point {} && quietFor() >= kStallLimit;
}

std::chrono::steady_clock::duration RxDevice::quietFor() const
{
    const auto since = std::max(reader_->deviceBuffer().lastDelivery(), streamingSince_);
    return Clock::get().steadyNow() - since;
}

void RxDevice::restartStallWatch()
{
    streamingSince_ = Clock::get().steadyNow();
}

void RxDevice::searchAndConfigure()
{
    // Nothing else starts the start-up exchange, and without it the channel,
    // on-screen display and encoder operations stay inactive. It blocks the
    // signal checks for at most its own time limit.
    // A search or exchange that a device error ended gives the device up at
    // once; one that got through leaves a later error to the next cycle.
    const bool ended = !findBestTx() || !configureTx();
    if (ended && deviceFaulted())
        dropDevice();
}

bool RxDevice::foreignTransmitterHeard()
{
    uint16_t cameraTxID = 0;
    bool bound = false;
    {
        MutexLocker lock(mutex_);
        if (camera_) {
            bound = true;
            cameraTxID = static_cast<uint16_t>(camera_->txID());
        }
    }
    const std::shared_ptr<TxDevice> own = transmitter_.load();

    // The queue is not emptied first: what waits there arrived since the last
    // look and may hold replies in flight, which go to the transmitter object
    // as the stream reader's drain would hand them.
    MutexLocker rcLock(rcMutex_);
    const auto giveUp = Clock::get().steadyNow() + kIdentityCheckLimit;
    RcPacketBuffer buffer;
    while (Clock::get().steadyNow() < giveUp && reader_->getRcPacket(buffer.bytes)) {
        uint16_t txID = 0;
        if (!namedTransmitter(buffer, txID))
            continue;
        if (own && txID == own->txID()) {
            RcPacket packet = buffer.packet();
            own->parse(packet);
        }
        if (bound && txID != cameraTxID)
            return true;
    }
    return false;
}

} // namespace ite

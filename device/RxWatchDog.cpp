// The watchdog loop: open the device once, then every 3 s make sure the
// receiver either streams from a transmitter that is still good, or searches
// for one.

#include <cstdio>

#include "camera/CameraManager.h"
#include "device/RxDevice.h"
#include "platform/Clock.h"
#include "rc/RcPacketBuffer.h"
#include "rc/TxDevice.h"
#include "ts/DevReader.h"

namespace ite {

void RxDevice::watchDog()
{
    // A device that cannot be opened waits for the next receiver scan to
    // start another watchdog.
    if (!open())
        return;
    watchDogRunning_.store(true);
    while (!stop_.load()) {
        stats();
        if (!good() || !hasCamera_.load()) {
            shutdown();
            searchAndConfigure();
        } else if (!reader_->isReading()) {
            std::printf("[Rx watchdog] Rx %d NO READER thread. shutting down.\n", rxID_);
            shutdown();
            searchAndConfigure();
        } else if (good() && hasCamera_.load()) {
            // Asked again: a host thread may have shut the receiver down.
            if (foreignTransmitterHeard()) {
                shutdown();
                searchAndConfigure();
            } else if (const auto tx = transmitter_.load(); tx && !tx->isConfigured()) {
                // An earlier start-up exchange gave up; it continues from the
                // replies it got.
                configureTx();
            }
        }
        // Ends early on the stop flag, so that the receiver is torn down
        // within a check period.
        pause(kWatchDogPeriod);
    }
    watchDogRunning_.store(false);
}

void RxDevice::searchAndConfigure()
{
    // Nothing else starts the start-up exchange, and without it the channel,
    // on-screen display and encoder operations stay inactive. It blocks the
    // signal checks for at most its own time limit.
    if (findBestTx())
        configureTx();
}

bool RxDevice::foreignTransmitterHeard()
{
    uint16_t cameraTxID = 0;
    bool bound = false;
    {
        std::lock_guard lock(mutex_);
        if (camera_) {
            bound = true;
            cameraTxID = static_cast<uint16_t>(camera_->txID());
        }
    }
    const std::shared_ptr<TxDevice> own = transmitter_.load();

    // The queue is not emptied first: what waits there arrived since the last
    // look and may hold replies in flight, which go to the transmitter object
    // as the stream reader's drain would hand them.
    std::lock_guard rcLock(rcMutex_);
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

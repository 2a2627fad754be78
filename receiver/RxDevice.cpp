#include "receiver/RxDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>

#include "driver/DtvApi.h"
#include "driver/DtvException.h"
#include "driver/DtvResult.h"
#include "driver/It930x.h"
#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "platform/SharedLocker.h"
#include "rc/ChannelTable.h"
#include "rc/TxDevice.h"
#include "receiver/BoundCamera.h"
#include "receiver/RxSyncManager.h"
#include "receiver/Settings.h"
#include "ts/DevReader.h"

namespace ite {

namespace {

// The strength threshold when the configured one makes no sense.
constexpr int kDefaultMinStrength = 70;
// The channel field while no transmitter was found.
constexpr uint8_t kNoChannel = 16;

} // namespace

RxDevice::RxDevice(unsigned int rxID)
    : reader_(std::make_unique<DevReader>())
    , rxID_(static_cast<uint16_t>(rxID))
    , channel_(kNoChannel)
{
}

RxDevice::~RxDevice()
{
    stopWatchDog();
    close();
    // A receiver dropped while streaming gives its transmitter back, so that
    // another receiver may take it.
    if (const std::shared_ptr<TxDevice> tx = transmitter_.load(); tx && rxSyncManager.isLocked(tx->txID()) == rxID_)
        rxSyncManager.unlock(tx->txID());
    transmitter_.store(nullptr);
    reader_.reset();
    chip_.reset();
}

void RxDevice::stopWatchDog()
{
    stop_.store(true);
    if (watchDogThread_.joinable())
        watchDogThread_.join();
}

bool RxDevice::open()
{
    std::unique_ptr<It930x> opened;
    IteDriverInfo info {};
    int error = 0;
    try {
        opened = std::make_unique<It930x>(rxID_);
        opened->info(info);
    } catch (const DtvException& e) {
        opened.reset();
        error = e.error();
    }
    openError_.store(error);
    const bool ok = opened != nullptr;
    {
        MutexLocker lifeLock(chipLifeMutex_);
        // Replacing a previous chip stops its capture and closes it; a failed
        // open leaves none either. The previous one goes after the lock.
        opened.swap(chip_);
        if (ok)
            rxInfo_ = info;
    }
    return ok;
}

IteDriverInfo RxDevice::rxInfo() const
{
    SharedLocker lifeLock(chipLifeMutex_);
    return rxInfo_;
}

void RxDevice::stopReader()
{
    reader_->stop();
    // Already emptied by stop(); kept so that no chunk survives a shutdown
    // whatever the reader does.
    reader_->deviceBuffer().clear();
}

void RxDevice::close()
{
    stopReader();
    std::unique_ptr<It930x> closed;
    {
        MutexLocker lifeLock(chipLifeMutex_);
        closed.swap(chip_);
    }
}

void RxDevice::shutdown()
{
    // A camera's reference to this receiver is dropped only after both locks
    // are released, so that it can never be the last one inside them.
    std::shared_ptr<RxDevice> released;
    {
        MutexLocker lock(mutex_);
        if (const std::shared_ptr<TxDevice> tx = transmitter_.load())
            rxSyncManager.unlock(tx->txID());
        if (camera_) {
            released = camera_->unbind(*this);
            camera_ = nullptr;
        }
        stopReader();
        reader_->watchTransmitter(0, nullptr);
        transmitter_.store(nullptr);
        SharedLocker lifeLock(chipLifeMutex_);
        if (chip_)
            chip_->unlockFrequency();
        hasCamera_.store(false);
    }
}

void RxDevice::stats()
{
    if (!chip())
        return;
    quality_.store(0);
    strength_.store(0);
    present_.store(false);
    DtvStatistic statistic {};
    DtvResult result;
    {
        It930x* chip = this->chip();
        MutexLocker lock(chip->mutex());
        result = chip->statistic(statistic);
    }
    if (!result.ok()) {
        std::printf("DTV_GetStatistic failed: %d\n", static_cast<int>(result.code));
        noteStatisticsFailure(result);
        return;
    }
    statisticsFailures_.store(0);
    quality_.store(static_cast<uint8_t>(statistic.signalQuality));
    strength_.store(static_cast<uint8_t>(statistic.signalStrength));
    present_.store(statistic.signalPresent != 0);
}

// The system call's errno tells a handle that is gone from one that failed
// once.
void RxDevice::noteStatisticsFailure(const DtvResult& result)
{
    if (result.code != kDtvIoctlFailed) {
        // The driver answered, with an error of its own: the handle works.
        statisticsFailures_.store(0);
    } else if (result.error == ENODEV) {
        statisticsFailures_.store(kLostAfterFailures);
    } else {
        statisticsFailures_.fetch_add(1);
    }
}

bool RxDevice::deviceFaulted() const
{
    return deviceFault_.load() || deviceLost() || reader_->deviceBuffer().readError() != 0;
}

void RxDevice::dropDevice()
{
    std::printf("[Rx watchdog] Rx %d device lost. reopening.\n", rxID_);
    rememberTransmitter();
    shutdown();
    close();
    statisticsFailures_.store(0);
    deviceFault_.store(false);
}

bool RxDevice::good() const
{
    const int threshold = settings.minStrength < 0 ? kDefaultMinStrength : settings.minStrength;
    return present_.load() && strength_.load() > threshold;
}

void RxDevice::pauseUntil(std::chrono::nanoseconds duration, const std::function<bool()>& done)
{
    Clock& clock = Clock::get();
    const auto end = clock.steadyNow() + duration;
    while (!stop_.load() && !reader_->foreignTransmitterHeard() && !(done && done())) {
        const auto now = clock.steadyNow();
        if (now >= end)
            return;
        clock.sleepFor(std::min<std::chrono::nanoseconds>(end - now, kStopCheckPeriod));
    }
}

void RxDevice::startWatchDog()
{
    // Callers start a watchdog only while none runs, but the running flag is
    // set only once the device is open: two scans in a row must not start a
    // second thread, nor wait here for the first one, which never ends.
    if (watchDogThreadLive_.exchange(true))
        return;
    // The thread replaced here has ended; joining it keeps the move from
    // abandoning it.
    if (watchDogThread_.joinable())
        watchDogThread_.join();
    // No watchdog lives now, so a stop asked of an earlier one is done with.
    // The receiver scan keeps its own rule: it restarts no receiver whose
    // stop flag is set, so a receiver being torn down stays stopped.
    stop_.store(false);
    try {
        watchDogThread_ = qv::utils::thread([this] {
            watchDog();
            watchDogThreadLive_.store(false);
        });
    } catch (const std::exception& e) {
        // As if its device had failed to open: the next scan tries again.
        watchDogThreadLive_.store(false);
        std::cout << "REZ930_ERROR: Rx " << rxID_ << ": cannot start its watchdog thread: " << e.what() << std::endl;
    }
}

} // namespace ite

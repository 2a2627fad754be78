#include "receiver/RxDevice.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "driver/DtvApi.h"
#include "driver/DtvException.h"
#include "driver/DtvResult.h"
#include "driver/It930x.h"
#include "platform/Diagnostics.h"
#include "platform/MutexLocker.h"
#include "platform/ReceiverNodeNames.h"
#include "platform/SharedLocker.h"
#include "rc/TxDevice.h"
#include "receiver/NumberText.h"
#include "receiver/RxCameraRecord.h"
#include "receiver/RxSyncManager.h"
#include "receiver/Settings.h"
#include "ts/DevReader.h"

namespace ite {

namespace {

// The strength threshold when the configured one makes no sense.
constexpr int kDefaultMinStrength = 70;

} // namespace

RxDevice::RxDevice(unsigned int rxID)
    : reader_(std::make_unique<DevReader>())
    , rxID_(static_cast<uint16_t>(rxID))
{
    reader_->setIdentityHold(std::chrono::milliseconds(std::max(settings.identityHoldMs, 0)));
}

RxDevice::~RxDevice()
{
    stopWatchDog();
    close();
    // A receiver dropped while streaming gives its transmitter back, so that
    // another receiver may take it.
    if (const std::shared_ptr<TxDevice> tx = state_.transmitter.load();
        tx && rxSyncManager.isLocked(tx->txID()) == rxID_)
        rxSyncManager.unlock(tx->txID());
    state_.transmitter.store(nullptr);
    reader_.reset();
    state_.chip.reset();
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
        MutexLocker lifeLock(state_.chipLifeMutex);
        // Replacing a previous chip stops its capture and closes it; a failed
        // open leaves none either. The previous one goes after the lock.
        opened.swap(state_.chip);
        if (ok)
            state_.rxInfo = info;
    }
    return ok;
}

IteDriverInfo RxDevice::rxInfo() const
{
    SharedLocker lifeLock(state_.chipLifeMutex);
    return state_.rxInfo;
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
        MutexLocker lifeLock(state_.chipLifeMutex);
        closed.swap(state_.chip);
    }
}

void RxDevice::shutdown()
{
    // A camera's reference to this receiver is dropped only after both locks
    // are released, so that it can never be the last one inside them.
    std::shared_ptr<RxDevice> released;
    {
        MutexLocker lock(binding_.mutex());
        if (const std::shared_ptr<TxDevice> tx = state_.transmitter.load())
            rxSyncManager.unlock(tx->txID());
        released = binding_.release(*this);
        stopReader();
        reader_->watchTransmitter(0, nullptr);
        state_.transmitter.store(nullptr);
        SharedLocker lifeLock(state_.chipLifeMutex);
        if (state_.chip)
            state_.chip->unlockFrequency();
        state_.hasCamera.store(false);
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
        Diagnostics::print("DTV_GetStatistic failed: %d\n", static_cast<int>(result.code));
        noteStatisticsFailure(result);
        return;
    }
    state_.statisticsFailures.store(0);
    quality_.store(static_cast<uint8_t>(statistic.signalQuality));
    strength_.store(static_cast<uint8_t>(statistic.signalStrength));
    present_.store(statistic.signalPresent != 0);
}

void RxDevice::noteStatisticsFailure(const DtvResult& result)
{
    state_.noteStatisticsFailure(result);
}

bool RxDevice::deviceFaulted() const
{
    return state_.deviceFaulted();
}

void RxDevice::resetDeviceFaults()
{
    state_.resetDeviceFaults();
}

bool RxDevice::good() const
{
    const int threshold = settings.minStrength < 0 ? kDefaultMinStrength : settings.minStrength;
    return present_.load() && strength_.load() > threshold;
}

qvcip::CameraInfo RxDevice::getCameraInfo() const
{
    // A counted copy: the watchdog may release the transmitter meanwhile.
    const std::shared_ptr<TxDevice> tx = state_.transmitter.load();
    if (!state_.hasCamera.load() || !tx)
        return RxCameraRecord::none();
    return RxCameraRecord::of(rxID_, state_.channel.load(), *tx);
}

std::string RxDevice::id2str(unsigned int id)
{
    return num2str(id);
}

unsigned int RxDevice::dev2id(const std::string& name)
{
    // The number that follows the prefix, also where the prefix does not
    // open the name (xusb-it930x3 is receiver 3).
    static constexpr std::string_view kPrefix = ReceiverNodeNames::kPrefix;
    const std::size_t at = name.find(kPrefix);
    return str2id(at == std::string::npos ? name : name.substr(at + kPrefix.size()));
}

unsigned int RxDevice::str2id(const std::string& text)
{
    std::string copy = text;
    return str2num(copy);
}

void RxDevice::startWatchDog()
{
    watchDog_.start();
}

void RxDevice::stopWatchDog()
{
    watchDog_.stop();
}

void RxDevice::requestStop()
{
    watchDog_.requestStop();
}

bool RxDevice::stopRequested() const
{
    return watchDog_.stopRequested();
}

bool RxDevice::watchDogRunning() const
{
    return watchDog_.running();
}

bool RxDevice::testChannel(int channel, int& foundChannel, int& foundStrength, int& foundTxID)
{
    return search_.testChannel(channel, foundChannel, foundStrength, foundTxID);
}

bool RxDevice::findBestTx()
{
    return search_.findBestTx();
}

bool RxDevice::lockAndStart(int channel, int txID)
{
    return search_.lockAndStart(channel, txID);
}

bool RxDevice::namedTransmitter(const RcPacketBuffer& buffer, uint16_t& txID)
{
    return RxSearch::namedTransmitter(buffer, txID);
}

bool RxDevice::transmitterOf(std::span<const uint8_t, kTsPacketSize> bytes, uint16_t& txID)
{
    return RxSearch::transmitterOf(bytes, txID);
}

bool RxDevice::sendRC(RcCommand* command)
{
    return rc_.sendRC(command);
}

bool RxDevice::sendRC(RcCommand* command, unsigned int attempts)
{
    return rc_.sendRC(command, attempts);
}

void RxDevice::processRcQueue()
{
    rc_.processRcQueue();
}

void RxDevice::updateTxParams()
{
    rc_.updateTxParams();
}

bool RxDevice::configureTx()
{
    return rc_.configureTx();
}

void RxDevice::updateOSD()
{
    rc_.updateOSD();
}

bool RxDevice::changeChannel(unsigned int channel)
{
    return rc_.changeChannel(channel);
}

bool RxDevice::setEncoderParams(unsigned int encoder, const qvcip::LiveStreamConfig& config)
{
    return rc_.setEncoderParams(encoder, config);
}

bool RxDevice::getEncoderParams(unsigned int encoder, qvcip::LiveStreamConfig& config)
{
    return rc_.getEncoderParams(encoder, config);
}

void RxDevice::resolution(unsigned int encoder, int& width, int& height, float& frameRate)
{
    rc_.resolution(encoder, width, height, frameRate);
}

void RxDevice::resolutionPassive(unsigned int encoder, int& width, int& height, float& frameRate)
{
    RxRcExchange::resolutionPassive(encoder, width, height, frameRate);
}

} // namespace ite

// The channel search: hints first, then the channel table in order; the first
// transmitter heard whose scan lock can be taken is streamed from.

#include <cstdio>

#include "driver/It930x.h"
#include "platform/MutexLocker.h"
#include "rc/ChannelTable.h"
#include "rc/RcPacketBuffer.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxHintManager.h"
#include "receiver/RxSyncManager.h"
#include "ts/DevReader.h"
#include "ts/TsPacket.h"
#include "ts/TsPids.h"

namespace ite {

namespace {

// A negative index is outside the table as well.
uint32_t frequencyOf(int channel)
{
    return channelFrequencyKHz(static_cast<unsigned int>(channel));
}

} // namespace

bool RxDevice::namedTransmitter(const RcPacketBuffer& buffer, uint16_t& txID)
{
    if (transmitterOf(buffer.bytes, txID))
        return true;
    const TsPacket header(buffer.bytes.data());
    if (header.pid() == kRcPid && !header.transportError() && !buffer.packet().isValid())
        buffer.packet().print();
    return false;
}

bool RxDevice::transmitterOf(std::span<const uint8_t, kTsPacketSize> bytes, uint16_t& txID)
{
    const TsPacket header(bytes.data());
    if (header.pid() != kRcPid || header.transportError())
        return false;
    const RcPacket packet(bytes.data() + RcPacketBuffer::kHeaderSize, RcPacket::kSize);
    // Ids no transmitter identifies itself with.
    if (!packet.isValid() || packet.txID() == 0 || packet.txID() == 0xFFFF)
        return false;
    txID = packet.txID();
    return true;
}

bool RxDevice::testChannel(int channel, int& foundChannel, int& foundStrength, int& foundTxID)
{
    It930x* chip = this->chip();
    listened_.reset();
    chip->unlockFrequency();
    if (!chip->lockFrequency(frequencyOf(channel), kChannelBandwidthKHz)) {
        if (chip->lockFailed())
            deviceFault_.store(true);
        chip->unlockFrequency();
        return false;
    }
    stats();
    if (!good()) {
        chip->unlockFrequency();
        return false;
    }

    if (!reader_)
        reader_ = std::make_unique<DevReader>();
    reader_->stop();
    reader_->subscribe(kRcPid);
    const uint64_t deliveredBefore = reader_->deviceBuffer().delivered();
    reader_->start(chip, kListenMs);
    // The read ends by itself at its limit; a receiver being stopped does
    // not wait for it.
    listen();
    if (stop_.load()) {
        reader_->stop();
        return false;
    }
    reader_->wait();
    listened_ = reader_->deviceBuffer().delivered() - deliveredBefore;
    // What was queued before the read failed may still name a transmitter,
    // but the device that heard it is gone.
    if (reader_->deviceBuffer().readError() != 0) {
        deviceFault_.store(true);
        reader_->unsubscribe(kRcPid);
        chip->unlockFrequency();
        return false;
    }

    // Only the first packet heard counts: a channel whose first packet does
    // not name a transmitter is silent.
    RcPacketBuffer buffer;
    uint16_t txID = 0;
    const bool heard = reader_->getRcPacket(buffer.bytes) && namedTransmitter(buffer, txID);
    if (heard) {
        foundChannel = channel;
        foundStrength = strength_.load();
        foundTxID = txID;
        channel_.store(static_cast<uint8_t>(channel));
    }
    reader_->unsubscribe(kRcPid);
    chip->unlockFrequency();
    return heard;
}

bool RxDevice::findBestTx()
{
    MutexLocker lock(mutex_);
    // A device error met before this search is not one of its own.
    deviceFault_.store(false);
    int foundChannel = 0;
    int foundStrength = 0;
    int foundTxID = 0;

    if (lost_) {
        bool giveUp = false;
        if (retryLost(giveUp))
            return true;
        if (stop_.load())
            return false;
        if (deviceFaulted())
            return searchEnded();
        if (giveUp) {
            chip()->unlockFrequency();
            std::printf("[search] Rx: %d; Search failed\n", rxID_);
            return false;
        }
    }

    // A hint is used up by its test, whatever the test finds.
    for (const RxHintManager::HintInfo& hint : rxHintManager.getHintsByRx(rxID_)) {
        if (stop_.load())
            return false;
        if (!rxHintManager.useHint(rxID_, hint.txID, hint.channel))
            continue;
        if (testChannel(hint.channel, foundChannel, foundStrength, foundTxID) && foundTxID == hint.txID
            && rxSyncManager.lock(rxID_, foundTxID))
            return lockAndStart(foundChannel, foundTxID);
        if (deviceFaulted())
            return searchEnded();
    }

    for (int channel = 0; channel < static_cast<int>(kChannelCount); ++channel) {
        if (stop_.load())
            return false;
        if (testChannel(channel, foundChannel, foundStrength, foundTxID) && rxSyncManager.lock(rxID_, foundTxID))
            return lockAndStart(foundChannel, foundTxID);
        if (deviceFaulted())
            return searchEnded();
    }

    chip()->unlockFrequency();
    std::printf("[search] Rx: %d; Search failed\n", rxID_);
    return false;
}

bool RxDevice::searchEnded()
{
    std::printf("[search] Rx: %d; Search failed\n", rxID_);
    return false;
}

void RxDevice::listen()
{
    pauseUntil(std::chrono::milliseconds(kListenMs), [this] { return reader_->deviceBuffer().readError() != 0; });
}

bool RxDevice::retryLost(bool& giveUp)
{
    const LostTransmitter lost = *lost_;
    int foundChannel = 0;
    int foundStrength = 0;
    int foundTxID = 0;
    if (testChannel(lost.channel, foundChannel, foundStrength, foundTxID) && foundTxID == lost.txID
        && rxSyncManager.lock(rxID_, foundTxID))
        return lockAndStart(foundChannel, foundTxID);
    // A locked channel with a good signal that delivers not one byte: the
    // device's stream is stalled, and every other channel would show the
    // same for half a minute. The next cycle tries again.
    giveUp = listened_ == 0u;
    // The device delivers, but the transmitter is not there (or taken):
    // from now on the search goes its usual way.
    if (listened_ && *listened_ > 0)
        lost_.reset();
    return false;
}

bool RxDevice::lockAndStart(int channel, int txID)
{
    const uint32_t frequency = frequencyOf(channel);
    // A channel that does not lock now shows up as a bad signal in the next
    // watchdog cycle; a device that fails cannot stream at all.
    if (!chip()->lockFrequency(frequency, kChannelBandwidthKHz) && chip()->lockFailed()) {
        deviceFault_.store(true);
        rxSyncManager.unlock(static_cast<uint16_t>(txID));
        return searchEnded();
    }
    transmitter_.store(std::make_shared<TxDevice>(static_cast<unsigned short>(txID), frequency));
    std::printf("[search] Rx %d; Found camera %d FINAL\n", rxID_, txID);
    // From the first RC packet of another transmitter on, this channel's
    // video is no longer this camera's.
    reader_->watchTransmitter(static_cast<uint16_t>(txID), &RxDevice::transmitterOf);
    reader_->subscribe(kVideoPid0);
    reader_->subscribe(kVideoPid1);
    if (!reader_->isReading())
        reader_->start(chip(), 0);
    lost_.reset();
    restartStallWatch();
    hasCamera_.store(true);
    return true;
}

} // namespace ite

#include "receiver/RxSearch.h"

#include <memory>
#include <utility>

#include "driver/It930x.h"
#include "platform/Diagnostics.h"
#include "platform/MutexLocker.h"
#include "rc/ChannelTable.h"
#include "rc/RcPacketBuffer.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxDeviceState.h"
#include "receiver/RxHintManager.h"
#include "receiver/RxSyncManager.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace ite {

namespace {

// A negative index is outside the table as well.
uint32_t frequencyOf(int channel)
{
    return channelFrequencyKHz(static_cast<unsigned int>(channel));
}

} // namespace

RxSearch::RxSearch(RxDevice& rx, RxDeviceState& state, RxCameraBinding& binding)
    : rx_(rx)
    , state_(state)
    , binding_(binding)
{
}

bool RxSearch::namedTransmitter(const RcPacketBuffer& buffer, uint16_t& txID)
{
    if (transmitterOf(buffer.bytes, txID))
        return true;
    const TsPacket header(buffer.bytes.data());
    if (header.pid() == kRcPid && !header.transportError() && !buffer.packet().isValid())
        buffer.packet().print();
    return false;
}

bool RxSearch::transmitterOf(std::span<const uint8_t, kTsPacketSize> bytes, uint16_t& txID)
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

bool RxSearch::testChannel(int channel, int& foundChannel, int& foundStrength, int& foundTxID)
{
    It930x* chip = rx_.chip();
    DevReader& reader = *rx_.reader();
    listened_.reset();
    chip->unlockFrequency();
    if (!chip->lockFrequency(frequencyOf(channel), kChannelBandwidthKHz)) {
        if (chip->lockFailed())
            state_.noteDeviceFault();
        chip->unlockFrequency();
        return false;
    }
    rx_.stats();
    if (!rx_.good()) {
        chip->unlockFrequency();
        return false;
    }

    reader.stop();
    reader.subscribe(kRcPid);
    const uint64_t deliveredBefore = reader.deviceBuffer().delivered();
    reader.start(chip, RxDevice::kListenMs);
    // The read ends by itself at its limit; a receiver being stopped does
    // not wait for it.
    listen();
    if (rx_.stopRequested()) {
        reader.stop();
        return false;
    }
    reader.wait();
    listened_ = reader.deviceBuffer().delivered() - deliveredBefore;
    // What was queued before the read failed may still name a transmitter,
    // but the device that heard it is gone.
    if (reader.deviceBuffer().readError() != 0) {
        state_.noteDeviceFault();
        reader.unsubscribe(kRcPid);
        chip->unlockFrequency();
        return false;
    }

    // Only the first packet heard counts: a channel whose first packet does
    // not name a transmitter is silent.
    RcPacketBuffer buffer;
    uint16_t txID = 0;
    const bool heard = reader.getRcPacket(buffer.bytes) && namedTransmitter(buffer, txID);
    if (heard) {
        foundChannel = channel;
        foundStrength = rx_.signalStrength();
        foundTxID = txID;
        state_.noteChannel(static_cast<uint8_t>(channel));
    }
    reader.unsubscribe(kRcPid);
    chip->unlockFrequency();
    return heard;
}

bool RxSearch::findBestTx()
{
    MutexLocker lock(binding_.mutex());
    // A device error met before this search is not one of its own.
    state_.clearDeviceFault();
    const uint16_t rxID = rx_.rxID();
    int foundChannel = 0;
    int foundStrength = 0;
    int foundTxID = 0;

    if (lost_) {
        bool giveUp = false;
        if (retryLost(giveUp))
            return true;
        if (rx_.stopRequested())
            return false;
        if (state_.deviceFaulted())
            return searchEnded();
        if (giveUp) {
            rx_.chip()->unlockFrequency();
            Diagnostics::print("[search] Rx: %d; Search failed\n", rxID);
            return false;
        }
    }

    // A hint is used up by its test, whatever the test finds.
    for (const RxHintManager::HintInfo& hint : rxHintManager.getHintsByRx(rxID)) {
        if (rx_.stopRequested())
            return false;
        if (!rxHintManager.useHint(rxID, hint.txID, hint.channel))
            continue;
        if (testChannel(hint.channel, foundChannel, foundStrength, foundTxID) && foundTxID == hint.txID
            && rxSyncManager.lock(rxID, foundTxID))
            return lockAndStart(foundChannel, foundTxID);
        if (state_.deviceFaulted())
            return searchEnded();
    }

    for (int channel = 0; channel < static_cast<int>(kChannelCount); ++channel) {
        if (rx_.stopRequested())
            return false;
        if (testChannel(channel, foundChannel, foundStrength, foundTxID) && rxSyncManager.lock(rxID, foundTxID))
            return lockAndStart(foundChannel, foundTxID);
        if (state_.deviceFaulted())
            return searchEnded();
    }

    rx_.chip()->unlockFrequency();
    Diagnostics::print("[search] Rx: %d; Search failed\n", rxID);
    return false;
}

bool RxSearch::searchEnded()
{
    Diagnostics::print("[search] Rx: %d; Search failed\n", rx_.rxID());
    return false;
}

void RxSearch::listen()
{
    DevReader& reader = *rx_.reader();
    rx_.watchDog().pauseUntil(
        std::chrono::milliseconds(RxDevice::kListenMs), [&reader] { return reader.deviceBuffer().readError() != 0; });
}

bool RxSearch::retryLost(bool& giveUp)
{
    const uint16_t txID = lost_->txID;
    std::vector<int> kept;
    for (auto it = lost_->channels.begin(); it != lost_->channels.end(); ++it) {
        if (rx_.stopRequested() || state_.deviceFaulted()) {
            kept.insert(kept.end(), it, lost_->channels.end());
            break;
        }
        int foundChannel = 0;
        int foundStrength = 0;
        int foundTxID = 0;
        if (testChannel(*it, foundChannel, foundStrength, foundTxID) && foundTxID == txID
            && rxSyncManager.lock(rx_.rxID(), foundTxID))
            return lockAndStart(foundChannel, foundTxID);
        // A locked channel with a good signal that delivers not one byte: the
        // device's stream is stalled, and every other channel would show the
        // same for half a minute. The next cycle tries again.
        if (listened_ == 0u) {
            giveUp = true;
            return false;
        }
        // Where the device delivers but the transmitter is not (or is taken),
        // the search from now on goes its usual way; a channel without a
        // signal may yet see the transmitter back.
        if (!listened_)
            kept.push_back(*it);
    }
    if (kept.empty())
        lost_.reset();
    else
        lost_->channels = std::move(kept);
    return false;
}

bool RxSearch::lockAndStart(int channel, int txID)
{
    It930x* chip = rx_.chip();
    DevReader& reader = *rx_.reader();
    const uint32_t frequency = frequencyOf(channel);
    // A channel that does not lock now shows up as a bad signal in the next
    // watchdog cycle; a device that fails cannot stream at all.
    if (!chip->lockFrequency(frequency, kChannelBandwidthKHz) && chip->lockFailed()) {
        state_.noteDeviceFault();
        rxSyncManager.unlock(static_cast<uint16_t>(txID));
        return searchEnded();
    }
    state_.serve(std::make_shared<TxDevice>(static_cast<unsigned short>(txID), frequency));
    Diagnostics::print("[search] Rx %d; Found camera %d FINAL\n", rx_.rxID(), txID);
    // From the first RC packet of another transmitter on, this channel's
    // video is no longer this camera's.
    reader.watchTransmitter(static_cast<uint16_t>(txID), &RxSearch::transmitterOf);
    reader.subscribe(kVideoPid0);
    reader.subscribe(kVideoPid1);
    if (!reader.isReading())
        reader.start(chip, 0);
    lost_.reset();
    noteServed(channel, static_cast<uint16_t>(txID));
    rx_.watchDog().restartStallWatch();
    state_.noteStreaming();
    return true;
}

void RxSearch::noteServed(int channel, uint16_t txID)
{
    if (!served_ || served_->txID != txID)
        served_ = HeardTransmitter { txID, {} };
    std::vector<int>& channels = served_->channels;
    std::erase(channels, channel);
    channels.insert(channels.begin(), channel);
    if (channels.size() > kChannelsKept)
        channels.resize(kChannelsKept);
}

void RxSearch::rememberTransmitter()
{
    const auto tx = rx_.transmitter();
    if (!tx)
        return;
    if (served_ && served_->txID == tx->txID())
        lost_ = served_;
    else if (rx_.channel() < kChannelCount)
        lost_ = HeardTransmitter { tx->txID(), { rx_.channel() } };
}

bool RxSearch::tuneLostChannel()
{
    if (!lost_ || !rx_.chip())
        return false;
    It930x* chip = rx_.chip();
    // Tuned, not capturing: only the statistics are wanted.
    chip->lockFrequency(frequencyOf(lost_->channels.front()), kChannelBandwidthKHz);
    chip->unlockFrequency();
    return true;
}

} // namespace ite

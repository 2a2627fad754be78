#include "receiver/RxRcExchange.h"

#include <memory>
#include <optional>
#include <vector>

#include "driver/DtvException.h"
#include "driver/DtvResult.h"
#include "driver/It930x.h"
#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "platform/SharedLocker.h"
#include "rc/RcCommand.h"
#include "rc/RcPacketBuffer.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxDeviceState.h"
#include "ts/DevReader.h"

// A transmitter object has one outgoing command buffer, and a send reads it
// through up to 16 attempts: each operation that builds a command holds the
// transmitter's command mutex from the build to its last attempt, so another
// thread's build waits instead of rewriting the bytes under the send.

namespace ite {

namespace {

constexpr int kPassiveWidth = 1920;
constexpr int kPassiveHeight = 1080;
constexpr int kPassiveSecondWidth = 640;
constexpr int kPassiveSecondHeight = 360;
constexpr float kPassiveFrameRate = 30.0f;

// The on-screen displays sent by updateOSD: the device's, then the video
// displays of the first and second video source.
constexpr unsigned int kOsdTargets[] = { 0, 1, 2 };

void pauseBeforeRetry()
{
    // The clock's sleep lasts its whole time, interrupted or not.
    Clock::get().sleepFor(RxDevice::kSendRetryPause);
}

uint16_t commandCode(const RcCommand& command)
{
    return static_cast<uint16_t>(command.data()[4] << 8 | command.data()[5]);
}

} // namespace

RxRcExchange::RxRcExchange(RxDevice& rx, RxDeviceState& state)
    : rx_(rx)
    , state_(state)
{
}

bool RxRcExchange::sendRC(RcCommand* command)
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    // The watchdog reopens a lost device only once no send uses its chip.
    SharedLocker lifeLock(state_.chipLifeMutex);
    It930x* chip = tx ? state_.chipLocked() : nullptr;
    if (!command || !command->isWellFormed() || !chip) {
        lifeLock.unlock();
        pauseBeforeRetry();
        return false;
    }
    // One request in flight per transmitter.
    if (!tx->setWanted(commandCode(*command))) {
        lifeLock.unlock();
        pauseBeforeRetry();
        return false;
    }

    MutexLocker sequenceLock(tx->sendSequence().mutex());
    std::vector<RcPacketBuffer> packets;
    command->mkPackets(tx->sendSequence(), rx_.rxID(), packets);
    try {
        for (const RcPacketBuffer& packet : packets) {
            DtvResult result;
            {
                // Released between packets, so statistics can interleave.
                MutexLocker chipLock(chip->mutex());
                result = chip->sendRc(packet.rcBytes(), RcPacket::kSize);
            }
            if (!result.ok())
                throw DtvException("DTV_SendRC", static_cast<int>(result.code), result.error);
        }
    } catch (const DtvException&) {
        // The rest of the command stays unsent; its request stays in flight
        // until the slot expires.
        state_.noteDeviceFault();
    }
    return true;
}

// Each attempt first parses the replies that have come: the one that frees
// the in-flight slot is usually among them. Nobody else may be draining the
// queue: a stream reader that always finds a frame never does, and the
// watchdog looks only every few seconds, so a command behind another would
// wait that long for its slot.
bool RxRcExchange::sendRC(RcCommand* command, unsigned int attempts)
{
    bool sent = false;
    for (unsigned int i = 0; i < attempts && !sent; ++i) {
        processRcQueue();
        sent = sendRC(command);
    }
    return sent;
}

void RxRcExchange::processRcQueue()
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (!tx)
        return;
    MutexLocker rcLock(rcMutex_);
    RcPacketBuffer buffer;
    while (rx_.reader()->getRcPacket(buffer.bytes)) {
        RcPacket packet = buffer.packet();
        if (packet.isValid())
            tx->parse(packet);
    }
}

void RxRcExchange::updateTxParams()
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (!tx)
        return;
    const unsigned short code = tx->cmd2update();
    if (code == 0) {
        tx->setConfigured();
        return;
    }
    MutexLocker commandLock(tx->commandMutex());
    RcCommand* command = tx->mkRcCmd(code);
    if (command && command->isWellFormed())
        sendRC(command);
}

bool RxRcExchange::configureTx()
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (!tx)
        return false;
    if (tx->isConfigured())
        return true;
    Clock& clock = Clock::get();
    const auto start = clock.steadyNow();
    auto nextSignalCheck = start + RxDevice::kSignalCheckPeriod;
    // It also ends once the receiver is being stopped (the watchdog runs it,
    // and the receiver's destructor waits for the watchdog), has let this
    // transmitter go, or its stream has stalled: no reply can come then, and
    // the watchdog should notice the stall within its limit, not after this
    // exchange's; nor after a device error, which every later step repeats;
    // nor once another transmitter is heard on the channel, which the
    // watchdog then identifies again; nor once the signal is no longer good
    // (the transmitter moved or faded), which the watchdog's checks wait
    // for while the exchange runs.
    while (!tx->isConfigured() && !rx_.stopRequested() && rx_.transmitter() == tx && !rx_.watchDog().stalled()
        && !state_.deviceFaulted() && !rx_.reader()->foreignTransmitterHeard()) {
        const auto now = clock.steadyNow();
        if (now - start > RxDevice::kConfigureLimit)
            break;
        if (now >= nextSignalCheck) {
            nextSignalCheck = now + RxDevice::kSignalCheckPeriod;
            rx_.stats();
            if (!rx_.good())
                break;
        }
        processRcQueue();
        updateTxParams();
        clock.sleepFor(RxDevice::kConfigurePause);
    }
    return tx->isConfigured();
}

void RxRcExchange::updateOSD()
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (!tx || !tx->isConfigured())
        return;
    for (const unsigned int osd : kOsdTargets) {
        MutexLocker commandLock(tx->commandMutex());
        sendRC(tx->mkSetOSD(osd), RxDevice::kSendAttempts);
    }
}

bool RxRcExchange::changeChannel(unsigned int channel)
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (!tx || !tx->isConfigured())
        return false;
    MutexLocker commandLock(tx->commandMutex());
    return sendRC(tx->mkSetChannel(channel), RxDevice::kSendAttempts);
}

bool RxRcExchange::setEncoderParams(unsigned int encoder, const qvcip::LiveStreamConfig& config)
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (!tx || !tx->isConfigured())
        return false;
    const auto frameRate = static_cast<unsigned int>(config.framerate);
    const auto bitrate = static_cast<unsigned int>(config.bitrateKbps);
    MutexLocker commandLock(tx->commandMutex());
    return sendRC(tx->mkSetEncoderParams(encoder, frameRate, bitrate), RxDevice::kSendAttempts);
}

bool RxRcExchange::getEncoderParams(unsigned int encoder, qvcip::LiveStreamConfig& config)
{
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (!tx || !tx->isConfigured())
        return false;
    // The stream reader's drain may be parsing a reply into the record.
    MutexLocker responseLock(tx->responseMutex());
    return tx->videoEncoderCfg(encoder, config);
}

void RxRcExchange::resolution(unsigned int encoder, int& width, int& height, float& frameRate)
{
    if (const std::shared_ptr<TxDevice> tx = rx_.transmitter(); tx && tx->isConfigured()) {
        MutexLocker responseLock(tx->responseMutex());
        if (tx->videoSourceCfg(encoder, width, height, frameRate))
            return;
    }
    resolutionPassive(encoder, width, height, frameRate);
}

void RxRcExchange::resolutionPassive(unsigned int encoder, int& width, int& height, float& frameRate)
{
    frameRate = kPassiveFrameRate;
    if (encoder == 1) {
        width = kPassiveSecondWidth;
        height = kPassiveSecondHeight;
    } else {
        width = kPassiveWidth;
        height = kPassiveHeight;
    }
}

bool RxRcExchange::foreignTransmitterHeard()
{
    // Taken and released before the RC mutex: the two never nest.
    const std::optional<uint16_t> cameraTxID = rx_.binding().boundTxID();
    const std::shared_ptr<TxDevice> own = rx_.transmitter();

    // The queue is not emptied first: what waits there arrived since the last
    // look and may hold replies in flight, which go to the transmitter object
    // as the stream reader's drain would hand them.
    MutexLocker rcLock(rcMutex_);
    const auto giveUp = Clock::get().steadyNow() + RxDevice::kIdentityCheckLimit;
    RcPacketBuffer buffer;
    while (Clock::get().steadyNow() < giveUp && rx_.reader()->getRcPacket(buffer.bytes)) {
        uint16_t txID = 0;
        if (!RxSearch::namedTransmitter(buffer, txID))
            continue;
        if (own && txID == own->txID()) {
            RcPacket packet = buffer.packet();
            own->parse(packet);
        }
        if (cameraTxID && txID != *cameraTxID)
            return true;
    }
    return false;
}

} // namespace ite

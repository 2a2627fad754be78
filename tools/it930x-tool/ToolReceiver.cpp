#include "tools/it930x-tool/ToolReceiver.h"

#include <cerrno>
#include <cstring>

#include "driver/DtvResult.h"
#include "driver/It930x.h"
#include "platform/MutexLocker.h"
#include "rc/ChannelTable.h"
#include "rc/RcPacketBuffer.h"
#include "tools/it930x-tool/ReceiverNodes.h"
#include "tools/it930x-tool/ToolError.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace ite::tool {

ToolReceiver::ToolReceiver(uint16_t rxID)
    : rxID_(rxID)
    , device_(rxID)
{
    if (device_.open())
        return;
    const int error = device_.openError();
    const std::string node = ReceiverNodes::path(rxID);
    if (error == EBUSY)
        throw ToolError(ExitCode::Busy, name() + ": busy, " + node + " is open in another process");
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        throw ToolError(
            ExitCode::NoReceiver, name() + ": no such receiver (" + node + ": " + std::strerror(error) + ")");
    throw ToolError(ExitCode::DeviceError,
        name() + ": cannot open " + node + (error ? std::string(": ") + std::strerror(error) : std::string()));
}

std::string ToolReceiver::name() const
{
    return "receiver " + std::to_string(rxID_);
}

ToolReceiver::Signal ToolReceiver::tune(unsigned int channel)
{
    untune();
    locked_ = device_.chip()->lockFrequency(channelFrequencyKHz(channel), kChannelBandwidthKHz);
    return measure();
}

void ToolReceiver::untune()
{
    device_.chip()->unlockFrequency();
    locked_ = false;
}

ToolReceiver::Signal ToolReceiver::measure()
{
    device_.stats();
    return { locked(), device_.signalPresent(), device_.signalStrength(), device_.signalQuality() };
}

bool ToolReceiver::locked()
{
    // Asked again each time: a channel that locked at tuning can lose it.
    if (!locked_)
        return false;
    It930x* chip = device_.chip();
    int lock = 0;
    DtvResult result;
    {
        MutexLocker guard(chip->mutex());
        result = chip->isLocked(lock);
    }
    return result.ok() && lock != 0;
}

std::set<uint16_t> ToolReceiver::listen()
{
    // A reader of its own: the receiver's reader is kept for streaming.
    DevReader reader;
    reader.subscribe(kRcPid);
    reader.start(device_.chip(), RxDevice::kListenMs);
    reader.wait();
    std::set<uint16_t> heard;
    RcPacketBuffer buffer;
    uint16_t txID = 0;
    while (reader.getRcPacket(buffer.bytes)) {
        if (RxDevice::namedTransmitter(buffer, txID))
            heard.insert(txID);
    }
    reader.stop();
    return heard;
}

int ToolReceiver::read(std::span<uint8_t> buffer)
{
    return device_.chip()->read(buffer.data(), static_cast<int>(buffer.size())).value;
}

} // namespace ite::tool

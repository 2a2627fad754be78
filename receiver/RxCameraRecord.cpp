// The camera record of a receiver's transmitter, as the host stores it: the
// transmitter id is the camera's identity, the location text tells which
// receiver heard it where, so that a restarted system looks there first.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "rc/ChannelTable.h"
#include "rc/TxDevice.h"
#include "receiver/NumberText.h"
#include "receiver/RxDevice.h"

namespace ite {

namespace {

// Copies at most capacity - 1 characters; the record is zero beyond them.
template <std::size_t Capacity> void putText(char (&field)[Capacity], const std::string& text)
{
    std::memcpy(field, text.data(), std::min(text.size(), Capacity - 1));
}

} // namespace

std::string RxDevice::id2str(unsigned int id)
{
    return num2str(id);
}

unsigned int RxDevice::dev2id(const std::string& name)
{
    // The number that follows the prefix, also where the prefix does not
    // open the name (xusb-it930x3 is receiver 3).
    static constexpr std::string_view kPrefix = "usb-it930x";
    const std::size_t at = name.find(kPrefix);
    return str2id(at == std::string::npos ? name : name.substr(at + kPrefix.size()));
}

unsigned int RxDevice::str2id(const std::string& text)
{
    std::string copy = text;
    return str2num(copy);
}

qvcip::CameraInfo RxDevice::getCameraInfo() const
{
    qvcip::CameraInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    // A counted copy: the watchdog may release the transmitter meanwhile.
    const std::shared_ptr<TxDevice> tx = transmitter_.load();
    if (!hasCamera_.load() || !tx)
        return info;

    const std::string id = id2str(tx->txID());
    putText(info.modelName, id);
    putText(info.uid, id);
    putText(info.url, "localhost:" + id);
    const std::string location = num2str(rxID_) + "," + id + "," + num2str(channelFrequencyKHz(channel_.load()));
    putText(info.auxiliaryData, location);
    return info;
}

} // namespace ite

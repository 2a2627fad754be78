/*
 * Turns a receiver id, a channel and a transmitter into the text fields of a host camera record,
 * each written over zeroed memory.
 */
#include "receiver/RxCameraRecord.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "rc/ChannelTable.h"
#include "rc/TxDevice.h"
#include "receiver/NumberText.h"

namespace ite {

namespace {

// Copies at most capacity - 1 characters; the record is zero beyond them.
template <std::size_t Capacity> void putText(char (&field)[Capacity], const std::string& text)
{
    // The field's last byte is never written, so the text is terminated only because none() zeroed
    // it first.
    std::memcpy(field, text.data(), std::min(text.size(), Capacity - 1));
}

} // namespace

qvcip::CameraInfo RxCameraRecord::none()
{
    qvcip::CameraInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    return info;
}

qvcip::CameraInfo RxCameraRecord::of(uint16_t rxID, uint8_t channel, const TxDevice& tx)
{
    qvcip::CameraInfo info = none();
    const std::string id = num2str(tx.txID());
    putText(info.modelName, id);
    putText(info.uid, id);
    putText(info.url, "localhost:" + id);
    // Receiver 3 hearing transmitter 1234 gives "3,1234," followed by the channel's frequency in
    // kHz.
    const std::string location = num2str(rxID) + "," + id + "," + num2str(channelFrequencyKHz(channel));
    putText(info.auxiliaryData, location);
    return info;
}

} // namespace ite

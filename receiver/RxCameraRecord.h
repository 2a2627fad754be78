#pragma once
// The camera record of a receiver's transmitter, as the host stores it: the
// transmitter id is the camera's identity, the location text tells which
// receiver heard it where, so that a restarted system looks there first.

#include <cstdint>

#include "sdk/CameraInfo.h"

namespace ite {

class TxDevice;

class RxCameraRecord {
public:
    // All zero: no transmitter is served.
    static qvcip::CameraInfo none();
    // Transmitter tx, heard by receiver rxID on channel.
    static qvcip::CameraInfo of(uint16_t rxID, uint8_t channel, const TxDevice& tx);
};

} // namespace ite

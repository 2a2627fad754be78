#pragma once
// What tells one camera from another to a video-management system: the
// serial number, the hardware id and the network interface's hardware
// address. Each is distinct per transmitter and stable, because systems
// key on any of them and would otherwise merge two cameras into one.

#include <string>

namespace qvhost {

class OnvifIdentity {
public:
    // The transmitter's serial number, or, until it has said one (empty,
    // "NONE" or "unknown"), one made of the camera's id.
    static std::string serialNumber(const std::string& fromTransmitter, const std::string& camera);
    // The transmitter's hardware id, which names its model's hardware and
    // is the same on every unit, with the camera's id after it.
    static std::string hardwareId(const std::string& fromTransmitter, const std::string& camera);
    // A locally administered unicast MAC address "02:51:56:xx:xx:xx": the
    // camera's id when it is a number below 2^23 (every transmitter id),
    // else a hash of it above those.
    static std::string macAddress(const std::string& camera);
};

} // namespace qvhost

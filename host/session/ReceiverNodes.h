#pragma once
// The receiver nodes the kernel driver made on this machine, as the plug-in
// will find them: names containing "usb-it930x" in the device folder.

#include <string>
#include <vector>

namespace qvhost {

inline constexpr const char* kDeviceFolder = "/dev";
inline constexpr const char* kReceiverNodePrefix = "usb-it930x";

std::vector<std::string> receiverNodes(const std::string& folder = kDeviceFolder);

} // namespace qvhost

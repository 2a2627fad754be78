#pragma once
// The receiver nodes the kernel driver made on this machine, as the plug-in
// will find them: names containing "usb-it930x" in the device folder.

#include <string>
#include <vector>

#include "platform/ReceiverNodeNames.h"

namespace qvhost {

inline constexpr const char* kDeviceFolder = ite::ReceiverNodeNames::kDeviceFolder;
inline constexpr const char* kReceiverNodePrefix = ite::ReceiverNodeNames::kPrefix;

std::vector<std::string> receiverNodes(const std::string& folder = kDeviceFolder);

} // namespace qvhost

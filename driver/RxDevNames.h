#pragma once
// The receiver nodes of the device folder.

#include <string>
#include <vector>

namespace ite {

// Where the receiver nodes live, and what every receiver node's name holds.
inline constexpr const char* kDeviceFolder = "/dev";
inline constexpr const char* kRxDevPrefix = "usb-it930x";

// Replaces names with the bare names of the device folder's entries that
// contain kRxDevPrefix anywhere, in the order the folder lists them; empty
// when the folder cannot be read.
void getRxDevNames(std::vector<std::string>& names);

} // namespace ite

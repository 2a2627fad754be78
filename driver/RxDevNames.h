#pragma once
// The receiver nodes of the device folder.

#include <string>
#include <vector>

#include "platform/ReceiverNodeNames.h"

namespace ite {

// Where the receiver nodes live, and what every receiver node's name holds.
inline constexpr const char* kDeviceFolder = ReceiverNodeNames::kDeviceFolder;
inline constexpr const char* kRxDevPrefix = ReceiverNodeNames::kPrefix;

// Replaces names with the bare names of the device folder's entries that
// contain kRxDevPrefix anywhere, in the order the folder lists them; empty
// when the folder cannot be read.
void getRxDevNames(std::vector<std::string>& names);

} // namespace ite

#pragma once
// How the tool names a channel of the table: "3 (213 MHz)", or as the
// camera's parameters label it.

#include <string>

#include "rc/ChannelTable.h"

namespace ite::tool {

inline std::string megahertz(unsigned int channel)
{
    return std::to_string(channelFrequencyKHz(channel) / 1000);
}

inline std::string channelName(unsigned int channel)
{
    return std::to_string(channel) + " (" + megahertz(channel) + " MHz)";
}

// As the camera's channel parameter labels it, which the console and
// qvhost's status show: "3 (213/6 MHz)".
inline std::string channelLabel(unsigned int channel)
{
    return std::to_string(channel) + " (" + megahertz(channel) + "/" + std::to_string(kChannelBandwidthKHz / 1000)
        + " MHz)";
}

} // namespace ite::tool

#pragma once
// How the tool names a channel of the table: "3 (213 MHz)".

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

} // namespace ite::tool

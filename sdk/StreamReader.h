#pragma once
// The host's pull interface to a live stream.

#include "sdk/MediaDataPacket.h"
#include "sdk/PluginInterface.h"

namespace qvcip {

class StreamReader : public qvpl::PluginInterface {
public:
    virtual int getNextData(MediaDataPacket** packet) = 0;
    virtual void interrupt() = 0;
};

} // namespace qvcip

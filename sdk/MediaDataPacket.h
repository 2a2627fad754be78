#pragma once
// One media packet (here: one video frame) handed to the host.

#include <cstdint>

#include "sdk/PluginInterface.h"

namespace qvcip {

class MediaDataPacket : public qvpl::PluginInterface {
public:
    virtual uint64_t timestamp() const = 0;
    virtual int type() const = 0;
    virtual const void* data() const = 0;
    virtual unsigned int dataSize() const = 0;
    virtual unsigned int channelNumber() const = 0;
    virtual int codecType() const = 0;
    virtual unsigned int flags() const = 0;
    virtual int cSeq() const = 0;
};

} // namespace qvcip

#pragma once
// The RTSP server's clients and dropped frames, as the metrics read them.

#include "host/metrics/StreamAudience.h"
#include "host/rtsp/RtspGateway.h"

namespace qvhost {

class RtspAudience : public StreamAudience {
public:
    explicit RtspAudience(const RtspGateway& rtsp)
        : rtsp_(rtsp)
    {
    }
    std::size_t clients(const std::string& camera, int encoder) const override
    {
        return rtsp_.clientCount(camera, encoder);
    }
    uint64_t dropped(const std::string& camera, int encoder) const override
    {
        return rtsp_.droppedFrames(camera, encoder);
    }

private:
    const RtspGateway& rtsp_;
};

} // namespace qvhost

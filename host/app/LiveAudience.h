#pragma once
// The live view's viewers and dropped fragments, as the metrics read them; a
// stream nobody watched yet has none of either.

#include "host/live/LiveGateway.h"
#include "host/metrics/StreamAudience.h"

namespace qvhost {

class LiveAudience : public StreamAudience {
public:
    explicit LiveAudience(const LiveGateway& live)
        : live_(live)
    {
    }
    std::size_t clients(const std::string& camera, int encoder) const override
    {
        const auto stream = live_.stream(camera, encoder);
        return stream ? stream->viewerCount() : 0;
    }
    uint64_t dropped(const std::string& camera, int encoder) const override
    {
        const auto stream = live_.stream(camera, encoder);
        return stream ? stream->droppedFragments() : 0;
    }

private:
    const LiveGateway& live_;
};

} // namespace qvhost

#pragma once
// GET /api/cameras/ID/encoders/N/live.mp4: the encoder's live video as one
// fragmented MP4 in a chunked response, from the latest keyframe on, for as
// long as the viewer reads. At most the gateway's limit of viewers per
// stream, and no more in all than the server has threads set aside for
// them (a viewer holds one while it watches, and the page's own requests
// must still find one); the next is refused with 503 and says so. A viewer
// whose connection takes nothing for 2 s is cut (ViewerStall).

#include <atomic>
#include <chrono>

#include "host/http/HttpRoutes.h"
#include "host/live/LiveGateway.h"
#include "host/live/ViewerStall.h"

namespace qvhost {

class LiveRoutes : public HttpRoutes {
public:
    // Streams whose viewers the console's threads are sized for at the full
    // limit: the viewers of all streams together.
    static constexpr unsigned long kSizedStreams = 4;
    // How long a viewer's connection waits for a fragment before it looks
    // whether the server is stopping.
    static constexpr std::chrono::milliseconds kPoll { 200 };

    explicit LiveRoutes(LiveGateway& gateway, std::chrono::milliseconds stallLimit = ViewerStall::kLimit);

    void route(httplib::Server& server) override;
    unsigned long connections() const override;

private:
    LiveGateway& gateway_;
    const std::chrono::milliseconds stallLimit_;
    std::atomic<unsigned long> viewers_ { 0 };
};

} // namespace qvhost

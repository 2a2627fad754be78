#include "host/live/LiveRoutes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/http/ConnectionStream.h"
#include "host/session/CameraSession.h"

namespace qvhost {

namespace {

void refuse(httplib::Response& response, int status, const std::string& message)
{
    response.status = status;
    response.set_content(nlohmann::json { { "error", message } }.dump(), "application/json");
}

// One of the viewers counted in all, for as long as it lives.
class Place {
public:
    explicit Place(std::atomic<unsigned long>& count)
        : count_(count)
        , taken_(++count)
    {
    }
    ~Place() { --count_; }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    // The viewers counted with this one.
    unsigned long taken() const { return taken_; }

private:
    std::atomic<unsigned long>& count_;
    const unsigned long taken_;
};

} // namespace

LiveRoutes::LiveRoutes(LiveGateway& gateway, std::chrono::milliseconds stallLimit)
    : gateway_(gateway)
    , stallLimit_(stallLimit)
{
}

unsigned long LiveRoutes::connections() const
{
    return kSizedStreams * gateway_.maxViewers();
}

void LiveRoutes::route(httplib::Server& server)
{
    server.Get("/api/cameras/([^/]+)/encoders/([0-9]+)/live.mp4",
        [this](const httplib::Request& request, httplib::Response& response) {
            const std::string encoder = request.matches[2];
            if (encoder.size() != 1 || encoder[0] - '0' >= CameraSession::kEncoders)
                return refuse(response, 404, "unknown encoder");
            // Counted from here to the response's end: the refusals below
            // give their place back at once.
            const auto place = std::make_shared<Place>(viewers_);
            if (place->taken() > connections()) {
                response.set_header("Retry-After", "5");
                return refuse(response, 503,
                    "the console serves " + std::to_string(connections())
                        + " live viewers in all already: try again later or watch the stills");
            }
            const auto stream = gateway_.stream(request.matches[1], encoder[0] - '0');
            LiveStream::Refusal refusal = LiveStream::Refusal::noVideo;
            const auto viewer = stream ? stream->open(refusal) : nullptr;
            if (refusal == LiveStream::Refusal::full) {
                response.set_header("Retry-After", "5");
                return refuse(response, 503,
                    "this stream has " + std::to_string(gateway_.maxViewers())
                        + " live viewers already, the most it serves: try again later or watch the stills");
            }
            if (!viewer)
                return refuse(response, 404, "no live video of this encoder yet");
            response.set_header("X-Live-Origin", std::to_string(stream->originMicros()));
            const auto stall = std::make_shared<ViewerStall>(ViewerStall::Clock::now(), stallLimit_);
            response.set_chunked_content_provider(
                "video/mp4; codecs=\"" + stream->codecs() + "\"",
                [viewer, stall](std::size_t, httplib::DataSink& sink) {
                    uint64_t acked = 0, waiting = 0;
                    const ConnectionStream* connection = ConnectionStream::current();
                    if (connection && ViewerStall::look(connection->socket(), acked, waiting)
                        && stall->stalled(acked, waiting, ViewerStall::Clock::now()))
                        return false;
                    // Returns after a while without a fragment, so that the
                    // server's stop is seen.
                    const auto bytes = viewer->next(kPoll);
                    if (bytes)
                        return sink.write(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
                    if (viewer->closed()) {
                        sink.done();
                        return true;
                    }
                    return true;
                },
                [stream, viewer, place](bool) { stream->leave(viewer); });
        });
}

} // namespace qvhost

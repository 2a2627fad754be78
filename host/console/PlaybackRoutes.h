#pragma once
// Recordings by time: the continuous spans of an encoder's video
// (GET /api/recordings/CAMERA/ENCODER/spans?start=&end=) and one MP4 of a
// stretch of it (GET .../get?start=&duration=[&format=mp4][&download=1]),
// streamed as the segments are read. Times are RFC 3339; every time and
// duration is checked before anything is read, and the camera and encoder
// are looked up among the folders there are. GET /api/recordings/encoders
// lists those folders.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/http/HttpRoutes.h"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class RecordingIndex;

class PlaybackRoutes : public HttpRoutes {
public:
    using Now = std::function<int64_t()>; // microseconds since the Unix epoch

    // The longest stretch one request gets.
    static constexpr int64_t kMaxDurationUs = 6ll * 3600 * 1000000;
    // Times further ahead of the host's clock are taken for mistakes.
    static constexpr int64_t kMaxAheadUs = 366ll * 24 * 3600 * 1000000;
    // Downloads and playbacks at once, beyond the page's own connections.
    static constexpr unsigned long kStreams = 8;

    explicit PlaybackRoutes(RecordingIndex& index, Now now = {});

    void route(httplib::Server& server) override;
    unsigned long connections() const override { return kStreams; }

private:
    void spans(const httplib::Request& request, httplib::Response& response) const;
    void get(const httplib::Request& request, httplib::Response& response) const;
    // The time of a parameter; false with the answer made when it is bad.
    bool timeOf(const httplib::Request& request, const char* name, std::optional<int64_t>& time,
        httplib::Response& response) const;

    RecordingIndex& index_;
    const Now now_;
};

} // namespace qvhost

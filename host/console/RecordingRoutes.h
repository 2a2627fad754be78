#pragma once
// The console's recordings: the JSON listing of every encoder's segments
// (newest first, a page at a time, from the time index) and each segment
// itself, served with HTTP range requests so that the page's video element
// can seek; and the recordings by time (PlaybackRoutes). Behind the
// console's authentication like every other route.

#include <string>

#include "host/console/PlaybackRoutes.h"
#include "host/http/HttpRoutes.h"
#include "host/record/RecordingIndex.h"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class RecordingRoutes : public HttpRoutes {
public:
    explicit RecordingRoutes(std::string outDir);

    // Rows of the listing when the request names no limit, and at most.
    static constexpr std::size_t kDefaultRows = 100;
    static constexpr std::size_t kMaxRows = 1000;

    void route(httplib::Server& server) override;
    unsigned long connections() const override { return playback_.connections(); }

private:
    void list(const httplib::Request& request, httplib::Response& response);
    void segment(const httplib::Request& request, httplib::Response& response);

    RecordingIndex index_;
    PlaybackRoutes playback_ { index_ };
};

} // namespace qvhost

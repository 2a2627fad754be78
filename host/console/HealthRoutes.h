#pragma once
// The console's link health: every camera's last frames and open episodes
// (for the live tiles), a camera's link history over the last hour or day
// (for its chart) and the link events, newest first, by camera and kind.
// Behind the console's authentication like every other route.

#include "host/http/HttpRoutes.h"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class LinkMonitor;

class HealthRoutes : public HttpRoutes {
public:
    // The monitor outlives the routes' server.
    explicit HealthRoutes(const LinkMonitor& monitor);

    void route(httplib::Server& server) override;

private:
    void history(const httplib::Request& request, httplib::Response& response) const;
    void events(const httplib::Request& request, httplib::Response& response) const;

    const LinkMonitor& monitor_;
};

} // namespace qvhost

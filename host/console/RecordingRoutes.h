#pragma once
// The console's recordings: the JSON listing of every encoder's segments and
// each segment itself, served with HTTP range requests so that the page's
// video element can seek. Behind the console's authentication like every
// other route.

#include <string>

#include "host/http/HttpRoutes.h"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class RecordingRoutes : public HttpRoutes {
public:
    explicit RecordingRoutes(std::string outDir);

    void route(httplib::Server& server) override;

private:
    void list(httplib::Response& response) const;
    void segment(const httplib::Request& request, httplib::Response& response) const;

    const std::string outDir_;
};

} // namespace qvhost

#pragma once
// A set of requests served by a class of its own (the live video, the
// metrics, the recordings), added to a server of ours before it starts. The
// server's authentication and headers apply to them as to the rest.

namespace httplib {
class Server;
} // namespace httplib

namespace qvhost {

class HttpRoutes {
public:
    virtual ~HttpRoutes() = default;
    // Registers the handlers; they run on the server's threads until it
    // stops.
    virtual void route(httplib::Server& server) = 0;
    // Connections the routes may hold open at once, beyond the page's own.
    virtual unsigned long connections() const { return 0; }
};

} // namespace qvhost

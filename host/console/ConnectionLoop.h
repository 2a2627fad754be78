#pragma once
// The requests of one accepted connection, as the HTTP library's own loop
// serves them, under a ConnectionGuard: admitted or refused at once, each
// request read within the guard's deadline, keep-alive within its bounds.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "host/console/ConnectionGuard.h"
#include "host/console/ConnectionStream.h"

namespace qvhost {

class ConnectionLoop {
public:
    struct KeepAlive {
        std::size_t maxRequests = 0;
        std::chrono::seconds timeout { 0 };
    };

    // Serves requests on the stream while the server runs, each through
    // one(closeConnection, connectionClosed) -> keep going; then shuts the
    // socket down and closes it. start, when set, runs first (a TLS
    // handshake) under the request deadline and may refuse the connection.
    static void serve(ConnectionGuard& guard, const ConnectionStream& stream, const std::atomic<socket_t>& listening,
        KeepAlive keepAlive, const std::function<bool()>& start,
        const std::function<bool(bool closeConnection, bool& connectionClosed)>& one);
};

} // namespace qvhost

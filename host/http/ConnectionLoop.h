#pragma once
// The requests of one accepted connection, as the HTTP library's own loop
// serves them, under a ConnectionGuard: admitted or refused at once, each
// request read within the guard's deadline and the stream's budget,
// keep-alive within its bounds; a request whose body was refused unread is
// the connection's last.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "host/http/ConnectionGuard.h"
#include "host/http/ConnectionStream.h"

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
    static void serve(ConnectionGuard& guard, ConnectionStream& stream, const std::atomic<socket_t>& listening,
        KeepAlive keepAlive, const std::function<bool()>& start,
        const std::function<bool(bool closeConnection, bool& connectionClosed)>& one);
};

} // namespace qvhost

#pragma once
// The console's HTTP server: the library's server with a thread per
// connection under a ConnectionGuard, bound exclusively.

#include <string>

#include <httplib.h>

#include "host/http/ConnectionGuard.h"

namespace qvhost {

class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(ConnectionGuard& guard);

    // Binds as bind_to_port does, then lets more connections wait to be
    // accepted than the library's few, so a burst does not stall new ones.
    bool bindExclusive(const std::string& address, int port);
    // The same on a free port: the port, or -1.
    int bindExclusiveAnyPort(const std::string& address);

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionGuard& guard_;
};

} // namespace qvhost

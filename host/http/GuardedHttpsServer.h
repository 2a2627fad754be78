#pragma once
// The console's HTTPS server: the library's TLS server (certificate and key
// from files) with a thread per connection under a ConnectionGuard, the
// handshake within the request deadline, bound exclusively.

#include <string>

#include <httplib.h>

#include "host/http/ConnectionGuard.h"
#include "platform/Mutex.h"

namespace qvhost {

class GuardedHttpsServer : public httplib::SSLServer {
public:
    GuardedHttpsServer(ConnectionGuard& guard, const std::string& certificate, const std::string& key);

    // Binds as bind_to_port does, then lets more connections wait to be
    // accepted than the library's few, so a burst does not stall new ones.
    bool bindExclusive(const std::string& address, int port);

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionGuard& guard_;
    // Serialises SSL_new and SSL_free on the shared context, as the library
    // does.
    ite::Mutex contextMutex_;
};

} // namespace qvhost

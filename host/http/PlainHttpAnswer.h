#pragma once
// The answer on the console's HTTPS port to a client that speaks plain
// HTTP to it: a short text saying to use https, where the TLS handshake
// would only close the connection with nothing to read.

#include <httplib.h>

namespace qvhost {

class PlainHttpAnswer {
public:
    // True when the connection's first byte starts an HTTP request rather
    // than a TLS record; the answer is sent then and the connection is done.
    static bool answered(socket_t sock);

    static constexpr const char* kText = "This port serves HTTPS: open the same address with https://.\n";
};

} // namespace qvhost

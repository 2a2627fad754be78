#pragma once
// The one way qvhost's servers bind a listening socket: exclusively, so that
// a second process asking for a port in use fails instead of sharing it and
// taking half of its clients.

#include <string>

namespace qvhost {

class ExclusiveBind {
public:
    // Socket options for a socket about to be bound: SO_REUSEADDR for TCP (a
    // restart binds while the last run's connections linger in TIME_WAIT,
    // which Linux allows only while nobody listens), nothing for UDP (where
    // it would let others share the port), and SO_REUSEPORT never.
    static void configure(int fd, int type);

    // A socket of this type (SOCK_STREAM or SOCK_DGRAM) bound exclusively to
    // address and port (0: any free port), listening when it is a stream
    // socket; -1 with error naming the address and port when that fails.
    static int open(const std::string& address, int port, int type, std::string& error);

    // "cannot listen on ADDRESS port PORT", the message of a failed bind.
    static std::string failure(const std::string& address, int port);
};

} // namespace qvhost

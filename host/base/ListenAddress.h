#pragma once
// The address the gateway's servers listen on.

#include <string>

namespace qvhost {

class ListenAddress {
public:
    static constexpr const char* kDefault = "127.0.0.1";

    // True for the loopback addresses (127.0.0.0/8, ::1) and "localhost":
    // only this machine can connect.
    static bool isLoopback(const std::string& address);

    // What qvhost warns of when its servers listen on address: nothing on
    // loopback; elsewhere, no credentials at all, or credentials sent in
    // the clear without TLS. Empty when there is nothing to warn of.
    static std::string warning(const std::string& address, bool credentials, bool tls);
};

} // namespace qvhost

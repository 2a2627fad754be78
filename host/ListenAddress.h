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
};

} // namespace qvhost

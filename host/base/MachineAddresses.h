#pragma once
// The addresses a person can open when a server listens on every address:
// a URL naming 0.0.0.0 or [::] cannot be opened from another machine.

#include <string>
#include <vector>

namespace qvhost {

class MachineAddresses {
public:
    // url itself when its host is a particular address; for 0.0.0.0 the
    // same URL for each of this machine's IPv4 addresses, for [::] for each
    // of its addresses (the loopback ones last, the only ones where there
    // is no other).
    static std::vector<std::string> urlsFor(const std::string& url);

    // The interface addresses of this machine, IPv4 only or all of them,
    // IPv6 ones in brackets, loopback ones last.
    static std::vector<std::string> hosts(bool ipv6Too);
};

} // namespace qvhost

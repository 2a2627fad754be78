#pragma once
// Which Host and Origin headers the console answers. A page elsewhere that
// rebinds its own name to this machine's address reaches the console with
// that name in Host; a request whose Host is not one of the console's own
// names is refused, and so is a change posted from another origin.

#include <string>
#include <vector>

namespace qvhost {

class HostPolicy {
public:
    // The console's address and port as it listens; tls selects the default
    // port of a Host without one; allowed are further names (a site's own
    // name for the machine), accepted as the console's own.
    HostPolicy(std::string listenAddress, int port, bool tls, std::vector<std::string> allowed = {});

    // True when the Host header names the listening address, "localhost",
    // a loopback address, or an allowed name (any IP address too while the
    // console listens on all of them), with the console's port.
    bool acceptsHost(const std::string& host) const;
    // True when an Origin header names the same scheme, name and port as
    // the request's (accepted) Host.
    bool acceptsOrigin(const std::string& origin, const std::string& host) const;

private:
    struct Authority {
        std::string name; // lower case, without the brackets of an IPv6 address
        int port = 0;
    };
    // Splits "name[:port]" or "[v6][:port]"; false when malformed.
    static bool parse(const std::string& text, int defaultPort, Authority& out);

    std::string address_;
    int port_;
    bool tls_;
    bool wildcard_;
    std::vector<std::string> allowed_;
};

} // namespace qvhost

#pragma once
// The checks every request to the console passes before any route sees it:
// its Host (against DNS rebinding), the Origin of a change (against posts
// from other sites), and with credentials the login, slowed after failed
// tries (from the address, for the user, through any door). Independent of the HTTP library, so that
// every route and server can share it.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/http/BasicAuth.h"
#include "host/http/HostPolicy.h"
#include "host/http/LoginThrottle.h"

namespace qvhost {

class RequestGuard {
public:
    struct Incoming {
        std::string method;
        std::optional<std::string> host;
        std::optional<std::string> origin;
        std::string authorization;
        std::string clientAddress;
        // The door its failed logins count for.
        LoginThrottle::Door door = LoginThrottle::Door::console;
    };

    struct Verdict {
        int status = 0; // 0: the request goes on
        std::string message;
        std::vector<std::pair<std::string, std::string>> headers;
        bool passed() const { return status == 0; }
    };

    RequestGuard(
        HostPolicy hosts, std::optional<BasicAuth> auth, LoginThrottle::Now now = std::chrono::steady_clock::now);
    // Failed logins counted with the other doors' in logins.
    RequestGuard(HostPolicy hosts, std::optional<BasicAuth> auth, std::shared_ptr<LoginThrottle> logins);

    Verdict check(const Incoming& request);
    const LoginThrottle& logins() const { return *throttle_; }

private:
    const HostPolicy hosts_;
    const std::optional<BasicAuth> auth_;
    const std::shared_ptr<LoginThrottle> throttle_;
};

} // namespace qvhost

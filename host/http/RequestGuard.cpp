#include "host/http/RequestGuard.h"

namespace qvhost {

RequestGuard::RequestGuard(HostPolicy hosts, std::optional<BasicAuth> auth, LoginThrottle::Now now)
    : RequestGuard(std::move(hosts), std::move(auth), std::make_shared<LoginThrottle>(std::move(now)))
{
}

RequestGuard::RequestGuard(HostPolicy hosts, std::optional<BasicAuth> auth, std::shared_ptr<LoginThrottle> logins)
    : hosts_(std::move(hosts))
    , auth_(std::move(auth))
    , throttle_(std::move(logins))
{
}

RequestGuard::Verdict RequestGuard::check(const Incoming& request)
{
    if (!request.host || !hosts_.acceptsHost(*request.host))
        return { 421, "this console does not answer for that host name", {} };
    const bool changes = request.method != "GET" && request.method != "HEAD" && request.method != "OPTIONS";
    if (changes && request.origin && !hosts_.acceptsOrigin(*request.origin, *request.host))
        return { 403, "a request from another site is refused", {} };
    if (!auth_)
        return {};
    const std::string user = BasicAuth::user(request.authorization);
    if (const auto wait = throttle_->wait(request.clientAddress, user); wait.count() > 0)
        return { 429, "too many failed logins; retry in " + std::to_string(wait.count()) + " s",
            { { "Retry-After", std::to_string(wait.count()) } } };
    if (!auth_->accepts(request.authorization)) {
        // A browser asks without credentials first: only a wrong try counts.
        if (!request.authorization.empty())
            throttle_->failed(request.clientAddress, user, request.door);
        return { 401, "authentication required", { { "WWW-Authenticate", BasicAuth::kChallenge } } };
    }
    throttle_->succeeded(request.clientAddress, user);
    return {};
}

} // namespace qvhost

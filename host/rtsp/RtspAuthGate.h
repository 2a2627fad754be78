#pragma once
// The gateway's authentication with credentials: the server's own, but the
// credentials are asked for before a path is looked up, so that a client
// without them gets 401 for every path and cannot tell which cameras exist
// (the server alone would answer 404 for a missing one first). Failed
// logins count in the throttle the other doors share; a client it holds
// back is answered 503 with Retry-After before its credentials are checked.

#include <memory>

#include <gst/rtsp-server/rtsp-server.h>

namespace qvhost {

class LoginThrottle;

class RtspAuthGate {
public:
    // A new authentication object (one reference) that refuses every
    // request without valid credentials; logins null: a throttle of its own.
    static GstRTSPAuth* create(std::shared_ptr<LoginThrottle> logins = nullptr);
};

} // namespace qvhost

#pragma once
// The gateway's authentication with credentials: the server's own, but the
// credentials are asked for before a path is looked up, so that a client
// without them gets 401 for every path and cannot tell which cameras exist
// (the server alone would answer 404 for a missing one first).

#include <gst/rtsp-server/rtsp-server.h>

namespace qvhost {

class RtspAuthGate {
public:
    // A new authentication object (one reference) that refuses every
    // request without valid credentials.
    static GstRTSPAuth* create();
};

} // namespace qvhost

#pragma once
// A camera's replay service: the RTSP address that replays one of its
// recordings, and the fixed session timeout of those sessions. Replay runs
// forwards at the recorded rate only.

#include <functional>
#include <string>

#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

class OnvifRecordings;

class ReplayService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/replay/wsdl";
    // The RTSP gateway's session timeout, which a replay session has too.
    static constexpr int kSessionTimeoutSeconds = 60;

    // The replay address of an encoder's recording.
    using ReplayUrl = std::function<std::string(int encoder)>;

    ReplayService(const OnvifRecordings& recordings, ReplayUrl replayUrl);

    SoapEnvelope::Reply answer(const SoapRequest& request) const;

    // The capabilities element, namespace declared.
    static std::string capabilitiesElement();

private:
    SoapEnvelope::Reply replayUri(const SoapRequest& request) const;

    const OnvifRecordings& recordings_;
    const ReplayUrl replayUrl_;
};

} // namespace qvhost

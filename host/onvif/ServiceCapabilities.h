#pragma once
// What a camera's services can do, said once for the device's
// GetCapabilities, for each service's GetServiceCapabilities and for
// GetServices with its capabilities, so that the answers cannot disagree.

#include <optional>
#include <string>

#include "host/onvif/OnvifCamera.h"

namespace qvhost {

class ServiceCapabilities {
public:
    // How the RTSP gateway serves a stream: RTP over UDP, interleaved on
    // the RTSP connection, and RTSP tunnelled over HTTP on the RTSP port;
    // never multicast.
    static constexpr bool kRtpMulticast = false;
    static constexpr bool kRtpUdp = true;
    static constexpr bool kRtpRtspTcp = true;
    static constexpr bool kRtspOverHttp = true;
    // Over RTSP/TCP every new client's first picture is a keyframe (the
    // gateway replays the cached group of pictures); over UDP only the
    // first client's of a stream, later ones wait for the stream's next
    // one. Said in the media services' streaming capabilities.
    static constexpr const char* kKeyFrameOnJoin = "RTP_RTSP_TCP";
    // The namespace of that one statement of our own.
    static constexpr const char* kOwnNamespace = "urn:qvhost:onvif";

    // authenticated: the services ask for credentials (UsernameToken or
    // HTTP digest).
    ServiceCapabilities(const OnvifCamera& camera, bool authenticated);

    // The capabilities element of the service with this namespace
    // ("<tds:Capabilities .../>", "<trt:Capabilities>...", ...), or nothing
    // for a service the camera does not offer.
    std::optional<std::string> of(const std::string& serviceNamespace) const;
    // The GetServiceCapabilities answer of that service.
    std::optional<std::string> response(const std::string& serviceNamespace) const;
    // The fixed profiles and those clients may make.
    std::size_t maximumProfiles() const;

private:
    std::string device() const;
    std::string media() const;
    std::string media2() const;
    bool snapshots() const;

    const OnvifCamera& camera_;
    const bool authenticated_;
};

} // namespace qvhost

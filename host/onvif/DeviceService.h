#pragma once
// A camera's device service: who it is, where its services are and what
// they can do, its time, scopes, host name, and the network, discovery
// and users of the machine it runs on, read only.

#include <chrono>
#include <string>

#include "host/onvif/OnvifCamera.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

class DeviceService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/device/wsdl";

    // What the services know of the run beside the camera.
    struct Site {
        std::string user; // the credentials' user; empty: none asked for
        bool discoverable = false; // WS-Discovery answers probes
        bool recordings = false; // the recording search and replay services are offered
    };

    // serviceRoot: "http://ADDRESS:PORT/onvif/<camera>/", before each
    // service's own name; address: the one the request came to.
    DeviceService(const OnvifCamera& camera, std::string serviceRoot, std::string address, Site site);

    // The operations a client may call before it has credentials: it needs
    // them to learn the device's time and services first.
    static bool preAuthentication(const SoapRequest& request);

    // The answer to a request of this service's namespace; a fault for an
    // operation it does not offer or a setting it does not change.
    SoapEnvelope::Reply answer(const SoapRequest& request, std::chrono::system_clock::time_point now) const;

private:
    std::string deviceInformation() const;
    SoapEnvelope::Reply capabilities(const SoapRequest& request) const;
    std::string services(bool withCapabilities) const;
    static std::string dateAndTime(std::chrono::system_clock::time_point now);
    std::string scopes() const;
    static std::string hostname();
    std::string networkInterfaces() const;
    static std::string dns();
    static std::string defaultGateway();
    std::string networkProtocols() const;
    std::string users() const;

    const OnvifCamera& camera_;
    const std::string root_;
    const std::string address_;
    const Site site_;
};

} // namespace qvhost

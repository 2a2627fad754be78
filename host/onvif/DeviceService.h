#pragma once
// A camera's device service: who it is, where its services are, its time,
// scopes, host name and network interface.

#include <chrono>
#include <string>

#include "host/onvif/OnvifCamera.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

class DeviceService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/device/wsdl";

    // serviceRoot: "http://ADDRESS:PORT/onvif/<camera>/", before each
    // service's own name; address: the one the request came to.
    DeviceService(const OnvifCamera& camera, std::string serviceRoot, std::string address);

    // The answer to a request of this service's namespace; a fault for an
    // operation it does not offer.
    SoapEnvelope::Reply answer(const SoapRequest& request, std::chrono::system_clock::time_point now) const;

private:
    std::string deviceInformation() const;
    std::string capabilities() const;
    std::string services() const;
    static std::string dateAndTime(std::chrono::system_clock::time_point now);
    std::string scopes() const;
    static std::string hostname();
    std::string networkInterfaces() const;

    const OnvifCamera& camera_;
    const std::string root_;
    const std::string address_;
};

} // namespace qvhost

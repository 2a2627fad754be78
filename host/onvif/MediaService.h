#pragma once
// A camera's media services, the first version and Media2: one profile per
// encoder with its video source and H.264 encoder configuration, and each
// profile's stream and snapshot addresses.

#include <functional>
#include <optional>
#include <string>

#include "host/onvif/OnvifCamera.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

class MediaService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/media/wsdl";
    static constexpr const char* kMedia2Namespace = "http://www.onvif.org/ver20/media/wsdl";

    explicit MediaService(const OnvifCamera& camera);

    // A request of either namespace; a fault for an operation it does not
    // offer, a profile it does not have or a transport it does not serve.
    SoapEnvelope::Reply answer(const SoapRequest& request) const;

    // "profile_<encoder>".
    static std::string profileToken(int encoder);

private:
    SoapEnvelope::Reply media1(const SoapRequest& request) const;
    SoapEnvelope::Reply media2(const SoapRequest& request) const;
    // GetVideoSourceConfigurations and GetVideoEncoderConfigurations, alike
    // in both versions but for the prefix; nothing for another operation.
    std::optional<SoapEnvelope::Reply> configurations(const std::string& op, const std::string& prefix) const;
    // The snapshot address of the request's profile in the version's answer.
    SoapEnvelope::Reply snapshot(
        const SoapRequest& request, const std::function<std::string(const std::string& uri)>& response) const;
    // The profile a request's ProfileToken names, or null.
    const OnvifCamera::Profile* profile(const SoapRequest& request) const;

    std::string videoSourceConfiguration(const char* element) const;
    std::string encoderConfiguration(const char* element, const OnvifCamera::Profile& profile) const;
    std::string videoSources() const;

    const OnvifCamera& camera_;
};

} // namespace qvhost

#pragma once
// A camera's media services, the first version and Media2: its two fixed
// profiles (one per encoder) and those clients made, the video source and
// H.264 encoder configurations with their options, each profile's stream
// and snapshot addresses, and the on-screen texts. Changes go to the
// camera through its encoders and advanced parameters, one change at a time
// per camera.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/onvif/MediaControl.h"
#include "host/onvif/OnvifCamera.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

class MediaService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/media/wsdl";
    static constexpr const char* kMedia2Namespace = "http://www.onvif.org/ver20/media/wsdl";

    // Without control (or a camera without its object) the service only
    // describes: every change is answered as not supported.
    explicit MediaService(const OnvifCamera& camera, MediaControl* control = nullptr);

    // A request of either namespace; a fault for an operation it does not
    // offer, an argument it cannot take or a change the camera refused.
    SoapEnvelope::Reply answer(const SoapRequest& request) const;

    // "profile_<encoder>".
    static std::string profileToken(int encoder);

private:
    // A profile as both versions list it: a fixed one or one a client made.
    struct View {
        std::string token;
        std::string name;
        bool fixed = false;
        bool videoSource = false;
        const OnvifCamera::Profile* encoder = nullptr; // null: none added
    };

    SoapEnvelope::Reply media1(const SoapRequest& request) const;
    SoapEnvelope::Reply media2(const SoapRequest& request) const;
    // The operations alike in both versions but for the prefix; nothing for
    // another operation.
    std::optional<SoapEnvelope::Reply> common(const SoapRequest& request, const std::string& prefix) const;

    std::vector<View> views() const;
    std::optional<View> view(const std::string& token) const;
    // The encoder a configuration token names, or null.
    const OnvifCamera::Profile* encoder(const std::string& token) const;
    // The profiles that hold the encoder (-1: the video source).
    int useCount(int encoder) const;

    std::string profile1(const char* name, const View& v) const;
    std::string profile2(const View& v) const;

    SoapEnvelope::Reply streamUri(const SoapRequest& request, bool media2) const;
    SoapEnvelope::Reply snapshot(const SoapRequest& request, const std::string& prefix) const;
    // made: the new profile's token.
    SoapEnvelope::Reply createProfile(const std::string& name, const std::string& token, const std::string& prefix,
        const std::function<std::string(const View&)>& body, std::string* made = nullptr) const;
    SoapEnvelope::Reply deleteProfile(const std::string& token, const std::string& prefix) const;
    // Adds (or, with add false, removes) the video source (encoder -1 names
    // it) or the encoder of token to the made profile.
    SoapEnvelope::Reply configure(const std::string& profile, bool source, const std::string& token, bool add) const;
    // Media2's AddConfiguration and RemoveConfiguration.
    SoapEnvelope::Reply configure2(const SoapRequest& request, bool add) const;
    SoapEnvelope::Reply encoderOptions(const SoapRequest& request, const std::string& prefix) const;
    SoapEnvelope::Reply setEncoder(const SoapRequest& request, const std::string& prefix) const;
    SoapEnvelope::Reply osds(const SoapRequest& request, const std::string& prefix) const;
    SoapEnvelope::Reply setOsd(const SoapRequest& request, const std::string& prefix) const;
    SoapEnvelope::Reply createOsd(const SoapRequest& request, const std::string& prefix) const;
    SoapEnvelope::Reply deleteOsd(const SoapRequest& request, const std::string& prefix) const;
    // Nothing for a camera that can be changed, or the fault why not.
    std::optional<SoapEnvelope::Reply> unchangeable() const;

    // A copy, with the settings applied through the services over what was
    // published.
    OnvifCamera camera_;
    MediaControl* control_;
};

} // namespace qvhost

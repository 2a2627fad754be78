#include "host/onvif/MediaService.h"

#include <cmath>
#include <functional>
#include <optional>

#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

using Reply = SoapEnvelope::Reply;

constexpr const char* kSourceToken = "video_source";
constexpr const char* kSourceConfigurationToken = "video_source_config";

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + XmlNames::escape(text) + "</" + name + ">";
}

std::string number(const char* name, int value)
{
    return element(name, std::to_string(value));
}

int wholeRate(float rate)
{
    return rate > 0.0f ? static_cast<int>(std::lround(rate)) : 25;
}

std::string uriResponse(const char* response, const std::string& uri)
{
    return std::string("<") + response + "><trt:MediaUri>" + element("tt:Uri", uri)
        + "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>"
          "<tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></"
        + response + ">";
}

SoapEnvelope::Reply noProfile()
{
    return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "no such profile") };
}

SoapEnvelope::Reply noTransport()
{
    return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "only RTP unicast over RTSP is served") };
}

} // namespace

MediaService::MediaService(const OnvifCamera& camera)
    : camera_(camera)
{
}

std::string MediaService::profileToken(int encoder)
{
    return "profile_" + std::to_string(encoder);
}

SoapEnvelope::Reply MediaService::answer(const SoapRequest& request) const
{
    return request.operationNamespace() == kMedia2Namespace ? media2(request) : media1(request);
}

const OnvifCamera::Profile* MediaService::profile(const SoapRequest& request) const
{
    const std::string token = request.argument("ProfileToken");
    for (const OnvifCamera::Profile& p : camera_.profiles)
        if (profileToken(p.encoder) == token)
            return &p;
    return nullptr;
}

std::string MediaService::videoSourceConfiguration(const char* name) const
{
    const OnvifCamera::Profile* first = camera_.profiles.empty() ? nullptr : &camera_.profiles.front();
    return std::string("<") + name + " token=\"" + kSourceConfigurationToken
        + "\"><tt:Name>video source</tt:Name><tt:UseCount>" + std::to_string(camera_.profiles.size())
        + "</tt:UseCount><tt:SourceToken>" + kSourceToken + "</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\""
        + std::to_string(first ? first->width : 0) + "\" height=\"" + std::to_string(first ? first->height : 0)
        + "\"/></" + name + ">";
}

std::string MediaService::encoderConfiguration(const char* name, const OnvifCamera::Profile& p) const
{
    const int rate = wholeRate(p.frameRate);
    return std::string("<") + name + " token=\"encoder_" + std::to_string(p.encoder) + "\">"
        + element("tt:Name", "encoder " + std::to_string(p.encoder)) + "<tt:UseCount>1</tt:UseCount>"
        + "<tt:Encoding>H264</tt:Encoding><tt:Resolution>" + number("tt:Width", p.width) + number("tt:Height", p.height)
        + "</tt:Resolution><tt:Quality>5</tt:Quality><tt:RateControl>" + number("tt:FrameRateLimit", rate)
        + "<tt:EncodingInterval>1</tt:EncodingInterval>" + number("tt:BitrateLimit", p.bitrateKbps)
        + "</tt:RateControl><tt:H264>" + number("tt:GovLength", rate)
        + "<tt:H264Profile>Main</tt:H264Profile></tt:H264><tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type>"
          "<tt:IPv4Address>0.0.0.0</tt:IPv4Address></tt:Address><tt:Port>0</tt:Port><tt:TTL>0</tt:TTL>"
          "<tt:AutoStart>false</tt:AutoStart></tt:Multicast><tt:SessionTimeout>PT60S</tt:SessionTimeout></"
        + name + ">";
}

std::string MediaService::videoSources() const
{
    const OnvifCamera::Profile* first = camera_.profiles.empty() ? nullptr : &camera_.profiles.front();
    if (!first)
        return "<trt:GetVideoSourcesResponse/>";
    return std::string("<trt:GetVideoSourcesResponse><trt:VideoSources token=\"") + kSourceToken + "\">"
        + number("tt:Framerate", wholeRate(first->frameRate)) + "<tt:Resolution>" + number("tt:Width", first->width)
        + number("tt:Height", first->height) + "</tt:Resolution></trt:VideoSources></trt:GetVideoSourcesResponse>";
}

std::optional<SoapEnvelope::Reply> MediaService::configurations(const std::string& op, const std::string& prefix) const
{
    const std::string list = prefix + ":Configurations";
    std::string body;
    if (op == "GetVideoSourceConfigurations")
        body = videoSourceConfiguration(list.c_str());
    else if (op == "GetVideoEncoderConfigurations")
        for (const OnvifCamera::Profile& p : camera_.profiles)
            body += encoderConfiguration(list.c_str(), p);
    else
        return std::nullopt;
    const std::string response = prefix + ":" + op + "Response";
    return SoapEnvelope::Reply { "<" + response + ">" + body + "</" + response + ">", {} };
}

SoapEnvelope::Reply MediaService::snapshot(
    const SoapRequest& request, const std::function<std::string(const std::string& uri)>& response) const
{
    const OnvifCamera::Profile* p = profile(request);
    if (!p)
        return noProfile();
    if (p->snapshotUri.empty())
        return { {}, SoapEnvelope::receiver("ter:ActionNotSupported", "snapshots need the web console (--http)") };
    return { response(p->snapshotUri), {} };
}

SoapEnvelope::Reply MediaService::media1(const SoapRequest& request) const
{
    const std::string& op = request.operation();
    auto profileXml = [this](const char* name, const OnvifCamera::Profile& p) {
        return std::string("<") + name + " token=\"" + profileToken(p.encoder) + "\" fixed=\"true\">"
            + element("tt:Name", "encoder " + std::to_string(p.encoder))
            + videoSourceConfiguration("tt:VideoSourceConfiguration")
            + encoderConfiguration("tt:VideoEncoderConfiguration", p) + "</" + name + ">";
    };
    if (op == "GetProfiles") {
        std::string body = "<trt:GetProfilesResponse>";
        for (const OnvifCamera::Profile& p : camera_.profiles)
            body += profileXml("trt:Profiles", p);
        return { body + "</trt:GetProfilesResponse>", {} };
    }
    if (op == "GetProfile") {
        const OnvifCamera::Profile* p = profile(request);
        if (!p)
            return noProfile();
        return { "<trt:GetProfileResponse>" + profileXml("trt:Profile", *p) + "</trt:GetProfileResponse>", {} };
    }
    if (op == "GetVideoSources")
        return { videoSources(), {} };
    if (auto reply = configurations(op, "trt"))
        return *reply;
    if (op == "GetStreamUri") {
        const OnvifCamera::Profile* p = profile(request);
        if (!p)
            return noProfile();
        const pugi::xml_node setup = XmlNames::child(request.operationNode(), "StreamSetup");
        const std::string stream = XmlNames::child(setup, "Stream").text().get();
        const std::string protocol = XmlNames::child(XmlNames::child(setup, "Transport"), "Protocol").text().get();
        if ((!stream.empty() && stream != "RTP-Unicast")
            || (protocol != "RTSP" && protocol != "UDP" && protocol != "TCP" && protocol != "HTTP"))
            return noTransport();
        return { uriResponse("trt:GetStreamUriResponse", p->streamUri), {} };
    }
    if (op == "GetSnapshotUri")
        return snapshot(request, [](const std::string& uri) { return uriResponse("trt:GetSnapshotUriResponse", uri); });
    // A new client's first picture is a keyframe already, and the stream's
    // next one is a group of pictures away.
    if (op == "SetSynchronizationPoint")
        return profile(request) ? Reply { "<trt:SetSynchronizationPointResponse/>", {} } : noProfile();
    return { {}, SoapEnvelope::receiver("ter:ActionNotSupported", "the media service does not offer " + op) };
}

SoapEnvelope::Reply MediaService::media2(const SoapRequest& request) const
{
    const std::string& op = request.operation();
    if (op == "GetProfiles") {
        const std::string token = request.argument("Token");
        std::string body = "<tr2:GetProfilesResponse>";
        for (const OnvifCamera::Profile& p : camera_.profiles)
            if (token.empty() || token == profileToken(p.encoder))
                body += "<tr2:Profiles token=\"" + profileToken(p.encoder) + "\" fixed=\"true\">"
                    + element("tr2:Name", "encoder " + std::to_string(p.encoder)) + "<tr2:Configurations>"
                    + videoSourceConfiguration("tr2:VideoSource") + encoderConfiguration("tr2:VideoEncoder", p)
                    + "</tr2:Configurations></tr2:Profiles>";
        return { body + "</tr2:GetProfilesResponse>", {} };
    }
    if (op == "GetStreamUri") {
        const OnvifCamera::Profile* p = profile(request);
        if (!p)
            return noProfile();
        const std::string protocol = request.argument("Protocol");
        if (protocol != "RTSP" && protocol != "RtspUnicast" && protocol != "RtspOverHttp")
            return noTransport();
        return { "<tr2:GetStreamUriResponse>" + element("tr2:Uri", p->streamUri) + "</tr2:GetStreamUriResponse>", {} };
    }
    if (op == "GetSnapshotUri")
        return snapshot(request, [](const std::string& uri) {
            return "<tr2:GetSnapshotUriResponse>" + element("tr2:Uri", uri) + "</tr2:GetSnapshotUriResponse>";
        });
    if (auto reply = configurations(op, "tr2"))
        return *reply;
    if (op == "SetSynchronizationPoint")
        return profile(request) ? Reply { "<tr2:SetSynchronizationPointResponse/>", {} } : noProfile();
    return { {}, SoapEnvelope::receiver("ter:ActionNotSupported", "the media2 service does not offer " + op) };
}

} // namespace qvhost

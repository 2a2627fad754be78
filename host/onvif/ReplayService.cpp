#include "host/onvif/ReplayService.h"

#include "host/onvif/OnvifRecordings.h"
#include "host/onvif/ServiceCapabilities.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

const std::string kDeclared = std::string(" xmlns:trp=\"") + ReplayService::kNamespace + "\"";

std::string response(const char* operation, const std::string& body)
{
    return std::string("<trp:") + operation + "Response" + kDeclared + ">" + body + "</trp:" + operation + "Response>";
}

} // namespace

ReplayService::ReplayService(const OnvifRecordings& recordings, ReplayUrl replayUrl)
    : recordings_(recordings)
    , replayUrl_(std::move(replayUrl))
{
}

std::string ReplayService::capabilitiesElement()
{
    const std::string timeout = std::to_string(kSessionTimeoutSeconds);
    // Neither reverse replay nor a Scale other than 1: said in our own
    // attribute beside the standard ones.
    return "<trp:Capabilities" + kDeclared + " xmlns:qvh=\"" + ServiceCapabilities::kOwnNamespace
        + "\" ReversePlayback=\"false\" SessionTimeoutRange=\"" + timeout + " " + timeout
        + "\" RTP_RTSP_TCP=\"true\" qvh:Scales=\"1\"/>";
}

SoapEnvelope::Reply ReplayService::answer(const SoapRequest& request) const
{
    const std::string& op = request.operation();
    if (op == "GetReplayUri")
        return replayUri(request);
    if (op == "GetReplayConfiguration")
        return { response("GetReplayConfiguration",
                     "<trp:Configuration><tt:SessionTimeout>PT" + std::to_string(kSessionTimeoutSeconds)
                         + "S</tt:SessionTimeout></trp:Configuration>"),
            {} };
    if (op == "SetReplayConfiguration")
        return { {},
            SoapEnvelope::receiver(
                "ter:ActionNotSupported", "SetReplayConfiguration is not supported: the session timeout is fixed") };
    return { {}, SoapEnvelope::receiver("ter:ActionNotSupported", "the replay service does not offer " + op) };
}

SoapEnvelope::Reply ReplayService::replayUri(const SoapRequest& request) const
{
    if (const pugi::xml_node setup = XmlNames::child(request.operationNode(), "StreamSetup")) {
        const std::string stream = XmlNames::child(setup, "Stream").text().get();
        if (!stream.empty() && stream != "RTP-Unicast")
            return { {},
                SoapEnvelope::sender("ter:InvalidArgVal", "ter:InvalidStreamSetup", "replay is unicast only") };
    }
    const auto found = recordings_.find(request.argument("RecordingToken"));
    if (!found)
        return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "ter:NoRecording", "no such recording") };
    return { response("GetReplayUri", "<trp:Uri>" + XmlNames::escape(replayUrl_(found->encoder)) + "</trp:Uri>"), {} };
}

} // namespace qvhost

#include "host/onvif/ServiceCapabilities.h"

#include "host/onvif/DeviceService.h"
#include "host/onvif/EventService.h"
#include "host/onvif/EventSubscriptions.h"
#include "host/onvif/MediaProfiles.h"
#include "host/onvif/MediaService.h"
#include "host/onvif/RecordingSearchService.h"
#include "host/onvif/ReplayService.h"

namespace qvhost {

namespace {

const char* flag(bool value)
{
    return value ? "true" : "false";
}

std::string keyFrameOnJoin()
{
    return std::string(" xmlns:qvh=\"") + ServiceCapabilities::kOwnNamespace + "\" qvh:KeyFrameOnJoin=\""
        + ServiceCapabilities::kKeyFrameOnJoin + "\"";
}

} // namespace

ServiceCapabilities::ServiceCapabilities(const OnvifCamera& camera, bool authenticated)
    : camera_(camera)
    , authenticated_(authenticated)
{
}

std::size_t ServiceCapabilities::maximumProfiles() const
{
    return camera_.profiles.size() + MediaProfiles::kMaxPerCamera;
}

bool ServiceCapabilities::snapshots() const
{
    for (const OnvifCamera::Profile& profile : camera_.profiles)
        if (!profile.snapshotUri.empty())
            return true;
    return false;
}

std::optional<std::string> ServiceCapabilities::of(const std::string& serviceNamespace) const
{
    if (serviceNamespace == DeviceService::kNamespace)
        return device();
    if (serviceNamespace == MediaService::kNamespace)
        return media();
    if (serviceNamespace == MediaService::kMedia2Namespace)
        return media2();
    if (serviceNamespace == EventService::kNamespace)
        return EventService::capabilitiesElement(EventSubscriptions::Limits {}.perCamera);
    if (serviceNamespace == RecordingSearchService::kNamespace)
        return RecordingSearchService::capabilitiesElement();
    if (serviceNamespace == ReplayService::kNamespace)
        return ReplayService::capabilitiesElement();
    return std::nullopt;
}

std::optional<std::string> ServiceCapabilities::response(const std::string& serviceNamespace) const
{
    const std::optional<std::string> capabilities = of(serviceNamespace);
    if (!capabilities)
        return std::nullopt;
    // The envelope declares the first services' prefixes; the recording
    // services' answers declare their own.
    const bool search = serviceNamespace == RecordingSearchService::kNamespace;
    const bool replay = serviceNamespace == ReplayService::kNamespace;
    const char* prefix = serviceNamespace == DeviceService::kNamespace ? "tds"
        : serviceNamespace == MediaService::kNamespace                 ? "trt"
        : search                                                       ? "tse"
        : replay                                                       ? "trp"
                                                                       : "tr2";
    const std::string declared
        = search || replay ? std::string(" xmlns:") + prefix + "=\"" + serviceNamespace + "\"" : std::string();
    return std::string("<") + prefix + ":GetServiceCapabilitiesResponse" + declared + ">" + *capabilities + "</"
        + prefix + ":GetServiceCapabilitiesResponse>";
}

std::string ServiceCapabilities::device() const
{
    const char* tokens = flag(authenticated_);
    return std::string("<tds:Capabilities><tds:Network IPFilter=\"false\" ZeroConfiguration=\"false\""
                       " IPVersion6=\"false\" DynDNS=\"false\" Dot11Configuration=\"false\""
                       " HostnameFromDHCP=\"false\" NTP=\"0\"/>"
                       "<tds:Security TLS1.0=\"false\" TLS1.1=\"false\" TLS1.2=\"false\""
                       " OnboardKeyGeneration=\"false\" AccessPolicyConfig=\"false\" DefaultAccessPolicy=\"false\""
                       " Dot1X=\"false\" RemoteUserHandling=\"false\" X.509Token=\"false\" SAMLToken=\"false\""
                       " KerberosToken=\"false\" UsernameToken=\"")
        + tokens + "\" HttpDigest=\"" + tokens
        + "\" RELToken=\"false\"/>"
          "<tds:System DiscoveryResolve=\"false\" DiscoveryBye=\"true\" RemoteDiscovery=\"false\""
          " SystemBackup=\"false\" SystemLogging=\"false\" FirmwareUpgrade=\"false\" HttpFirmwareUpgrade=\"false\""
          " HttpSystemBackup=\"false\" HttpSystemLogging=\"false\" HttpSupportInformation=\"false\"/>"
          "</tds:Capabilities>";
}

std::string ServiceCapabilities::media() const
{
    return std::string("<trt:Capabilities SnapshotUri=\"") + flag(snapshots())
        + "\" Rotation=\"false\" VideoSourceMode=\"false\" OSD=\"true\" TemporaryOSDText=\"false\""
          " EXICompression=\"false\"><trt:ProfileCapabilities MaximumNumberOfProfiles=\""
        + std::to_string(maximumProfiles()) + "\"/><trt:StreamingCapabilities RTPMulticast=\"" + flag(kRtpMulticast)
        + "\" RTP_TCP=\"" + flag(kRtpRtspTcp || kRtspOverHttp) + "\" RTP_RTSP_TCP=\"" + flag(kRtpRtspTcp)
        + "\" NonAggregateControl=\"false\" NoRTSPStreaming=\"false\"" + keyFrameOnJoin() + "/></trt:Capabilities>";
}

std::string ServiceCapabilities::media2() const
{
    return std::string("<tr2:Capabilities SnapshotUri=\"") + flag(snapshots())
        + "\" Rotation=\"false\" VideoSourceMode=\"false\" OSD=\"true\" TemporaryOSDText=\"false\" Mask=\"false\""
          " SourceMask=\"false\"><tr2:ProfileCapabilities MaximumNumberOfProfiles=\""
        + std::to_string(maximumProfiles())
        + "\" ConfigurationsSupported=\"VideoSource VideoEncoder\"/><tr2:StreamingCapabilities RTSPStreaming=\"true\""
          " RTPMulticast=\""
        + flag(kRtpMulticast) + "\" RTP_RTSP_TCP=\"" + flag(kRtpRtspTcp)
        + "\" NonAggregateControl=\"false\" AutoStartMulticast=\"false\"" + keyFrameOnJoin() + "/></tr2:Capabilities>";
}

} // namespace qvhost

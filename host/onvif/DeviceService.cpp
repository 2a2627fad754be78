#include "host/onvif/DeviceService.h"

#include <ctime>
#include <unistd.h>

#include "host/onvif/EventService.h"
#include "host/onvif/MediaService.h"
#include "host/onvif/OnvifScopes.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + XmlNames::escape(text) + "</" + name + ">";
}

std::string service(const char* ns, const std::string& address, int major, int minor)
{
    return std::string("<tds:Service><tds:Namespace>") + ns + "</tds:Namespace>" + element("tds:XAddr", address)
        + "<tds:Version><tt:Major>" + std::to_string(major) + "</tt:Major><tt:Minor>" + std::to_string(minor)
        + "</tt:Minor></tds:Version></tds:Service>";
}

} // namespace

DeviceService::DeviceService(const OnvifCamera& camera, std::string serviceRoot, std::string address)
    : camera_(camera)
    , root_(std::move(serviceRoot))
    , address_(std::move(address))
{
}

SoapEnvelope::Reply DeviceService::answer(const SoapRequest& request, std::chrono::system_clock::time_point now) const
{
    const std::string& op = request.operation();
    if (op == "GetDeviceInformation")
        return { deviceInformation(), {} };
    if (op == "GetCapabilities")
        return { capabilities(), {} };
    if (op == "GetServices")
        return { services(), {} };
    if (op == "GetSystemDateAndTime")
        return { dateAndTime(now), {} };
    if (op == "GetScopes")
        return { scopes(), {} };
    if (op == "GetHostname")
        return { hostname(), {} };
    if (op == "GetNetworkInterfaces")
        return { networkInterfaces(), {} };
    return { {}, SoapEnvelope::receiver("ter:ActionNotSupported", "the device service does not offer " + op) };
}

std::string DeviceService::deviceInformation() const
{
    return "<tds:GetDeviceInformationResponse>" + element("tds:Manufacturer", camera_.manufacturer)
        + element("tds:Model", camera_.model) + element("tds:FirmwareVersion", camera_.firmware)
        + element("tds:SerialNumber", camera_.serialNumber) + element("tds:HardwareId", camera_.hardwareId)
        + "</tds:GetDeviceInformationResponse>";
}

std::string DeviceService::capabilities() const
{
    return "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device>" + element("tt:XAddr", root_ + "device_service")
        + "<tt:Network><tt:IPFilter>false</tt:IPFilter><tt:ZeroConfiguration>false</tt:ZeroConfiguration>"
          "<tt:IPVersion6>false</tt:IPVersion6><tt:DynDNS>false</tt:DynDNS></tt:Network>"
          "<tt:System><tt:DiscoveryResolve>false</tt:DiscoveryResolve><tt:DiscoveryBye>true</tt:DiscoveryBye>"
          "<tt:RemoteDiscovery>false</tt:RemoteDiscovery><tt:SystemBackup>false</tt:SystemBackup>"
          "<tt:SystemLogging>false</tt:SystemLogging><tt:FirmwareUpgrade>false</tt:FirmwareUpgrade>"
          "<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor></tt:SupportedVersions></tt:System>"
          "<tt:Security><tt:TLS1.1>false</tt:TLS1.1><tt:TLS1.2>false</tt:TLS1.2>"
          "<tt:OnboardKeyGeneration>false</tt:OnboardKeyGeneration><tt:AccessPolicyConfig>false</tt:AccessPolicyConfig>"
          "<tt:X.509Token>false</tt:X.509Token><tt:SAMLToken>false</tt:SAMLToken>"
          "<tt:KerberosToken>false</tt:KerberosToken><tt:RELToken>false</tt:RELToken></tt:Security>"
          "</tt:Device><tt:Events>"
        + element("tt:XAddr", root_ + "event_service")
        + "<tt:WSSubscriptionPolicySupport>false</tt:WSSubscriptionPolicySupport>"
          "<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"
          "<tt:WSPausableSubscriptionManagerInterfaceSupport>false</tt:WSPausableSubscriptionManagerInterfaceSupport>"
          "</tt:Events><tt:Media>"
        + element("tt:XAddr", root_ + "media_service")
        + "<tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>true</tt:RTP_TCP>"
          "<tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media>"
          "</tds:Capabilities></tds:GetCapabilitiesResponse>";
}

std::string DeviceService::services() const
{
    return "<tds:GetServicesResponse>" + service(kNamespace, root_ + "device_service", 2, 0)
        + service(MediaService::kNamespace, root_ + "media_service", 2, 0)
        + service(MediaService::kMedia2Namespace, root_ + "media2_service", 2, 0)
        + service(EventService::kNamespace, root_ + "event_service", 2, 0) + "</tds:GetServicesResponse>";
}

std::string DeviceService::dateAndTime(std::chrono::system_clock::time_point now)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    auto n = [](const char* name, int value) { return element(name, std::to_string(value)); };
    return "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
           "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone>"
           "<tt:UTCDateTime><tt:Time>"
        + n("tt:Hour", utc.tm_hour) + n("tt:Minute", utc.tm_min) + n("tt:Second", utc.tm_sec) + "</tt:Time><tt:Date>"
        + n("tt:Year", utc.tm_year + 1900) + n("tt:Month", utc.tm_mon + 1) + n("tt:Day", utc.tm_mday)
        + "</tt:Date></tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
}

std::string DeviceService::scopes() const
{
    std::string body = "<tds:GetScopesResponse>";
    for (const std::string& scope : OnvifScopes::of(camera_))
        body += "<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef>" + element("tt:ScopeItem", scope) + "</tds:Scopes>";
    return body + "</tds:GetScopesResponse>";
}

std::string DeviceService::hostname()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        name[0] = 0;
    return "<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP>"
        + element("tt:Name", name) + "</tds:HostnameInformation></tds:GetHostnameResponse>";
}

std::string DeviceService::networkInterfaces() const
{
    const bool ipv6 = address_.find(':') != std::string::npos;
    const std::string config = ipv6
        ? "<tt:IPv6><tt:Enabled>true</tt:Enabled><tt:Config><tt:DHCP>Off</tt:DHCP><tt:Manual>"
            + element("tt:Address", address_)
            + "<tt:PrefixLength>128</tt:PrefixLength></tt:Manual></tt:Config></tt:IPv6>"
        : "<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:Manual>" + element("tt:Address", address_)
            + "<tt:PrefixLength>32</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:Config></tt:IPv4>";
    return "<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token=\"net0\"><tt:Enabled>true</tt:Enabled>"
           "<tt:Info><tt:Name>net0</tt:Name></tt:Info>"
        + config + "</tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>";
}

} // namespace qvhost

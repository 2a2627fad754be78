#include "host/onvif/DeviceService.h"

#include <ctime>
#include <fstream>
#include <ifaddrs.h>
#include <set>
#include <sstream>
#include <unistd.h>

#include "host/onvif/EventService.h"
#include <arpa/inet.h>
#include <netinet/in.h>

#include "host/onvif/MediaService.h"
#include "host/onvif/OnvifIdentity.h"
#include "host/onvif/OnvifScopes.h"
#include "host/onvif/RecordingSearchService.h"
#include "host/onvif/ReplayService.h"
#include "host/onvif/ServiceCapabilities.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + XmlNames::escape(text) + "</" + name + ">";
}

const char* flag(bool value)
{
    return value ? "true" : "false";
}

// The settings a client could ask this device to change: they are the
// machine's, or fixed by qvhost, and stay as they are.
const std::set<std::string>& readOnlySettings()
{
    static const std::set<std::string> operations { "SetNetworkInterfaces", "SetDNS", "SetNTP", "SetNetworkProtocols",
        "SetDiscoveryMode", "SetRemoteDiscoveryMode", "CreateUsers", "DeleteUsers", "SetUser", "SetHostname",
        "SetHostnameFromDHCP", "SetNetworkDefaultGateway", "SetZeroConfiguration", "SetDynamicDNS",
        "SetIPAddressFilter", "AddIPAddressFilter", "RemoveIPAddressFilter", "SetSystemDateAndTime", "SetScopes",
        "AddScopes", "RemoveScopes" };
    return operations;
}

// What the device cannot do at all: it is a service of qvhost, not a
// machine of its own.
const std::set<std::string>& unsupportedActions()
{
    static const std::set<std::string> operations { "SystemReboot", "SetSystemFactoryDefault", "UpgradeSystemFirmware",
        "StartFirmwareUpgrade", "RestoreSystem", "StartSystemRestore" };
    return operations;
}

// The port of "scheme://host:port/...", or 0.
int portOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return 0;
    std::size_t at = scheme + 3;
    if (at < url.size() && url[at] == '[')
        at = url.find(']', at);
    const std::size_t colon = url.find(':', at == std::string::npos ? url.size() : at);
    const std::size_t slash = url.find('/', scheme + 3);
    if (colon == std::string::npos || (slash != std::string::npos && colon > slash))
        return 0;
    return std::atoi(url.c_str() + colon + 1);
}

// The prefix length of the interface that holds address, or the whole
// address when none does (a wildcard's connection, an address of another
// namespace).
int prefixLength(const std::string& address, bool ipv6)
{
    int prefix = ipv6 ? 128 : 32;
    unsigned char wanted[sizeof(in6_addr)] = {};
    if (::inet_pton(ipv6 ? AF_INET6 : AF_INET, address.c_str(), wanted) != 1)
        return prefix;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return prefix;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != (ipv6 ? AF_INET6 : AF_INET))
            continue;
        const auto* bytes = ipv6
            ? reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr)
            : reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
        const auto* mask = ipv6 ? reinterpret_cast<const unsigned char*>(
                               &reinterpret_cast<const sockaddr_in6*>(entry->ifa_netmask)->sin6_addr)
                                : reinterpret_cast<const unsigned char*>(
                                    &reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr);
        const std::size_t size = ipv6 ? sizeof(in6_addr) : sizeof(in_addr);
        if (!std::equal(bytes, bytes + size, wanted))
            continue;
        prefix = 0;
        for (std::size_t i = 0; i < size; ++i)
            prefix += __builtin_popcount(mask[i]);
        break;
    }
    ::freeifaddrs(list);
    return prefix;
}

} // namespace

DeviceService::DeviceService(const OnvifCamera& camera, std::string serviceRoot, std::string address, Site site)
    : camera_(camera)
    , root_(std::move(serviceRoot))
    , address_(std::move(address))
    , site_(std::move(site))
{
}

bool DeviceService::preAuthentication(const SoapRequest& request)
{
    const std::string& op = request.operation();
    // Of every service the camera offers; another's namespace is refused
    // later as an operation that service does not offer.
    if (op == "GetServiceCapabilities")
        return true;
    static const std::set<std::string> open { "GetSystemDateAndTime", "GetCapabilities", "GetServices", "GetWsdlUrl",
        "GetHostname", "GetEndpointReference" };
    return request.operationNamespace() == kNamespace && open.contains(op);
}

SoapEnvelope::Reply DeviceService::answer(const SoapRequest& request, std::chrono::system_clock::time_point now) const
{
    const std::string& op = request.operation();
    if (op == "GetDeviceInformation")
        return { deviceInformation(), {} };
    if (op == "GetCapabilities")
        return capabilities(request);
    if (op == "GetServices") {
        const std::string include = request.argument("IncludeCapability");
        if (!include.empty() && include != "true" && include != "false" && include != "1" && include != "0")
            return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "IncludeCapability is not a boolean") };
        return { services(include == "true" || include == "1"), {} };
    }
    if (op == "GetSystemDateAndTime")
        return { dateAndTime(now), {} };
    if (op == "GetScopes")
        return { scopes(), {} };
    if (op == "GetHostname")
        return { hostname(), {} };
    if (op == "GetWsdlUrl")
        return { "<tds:GetWsdlUrlResponse><tds:WsdlUrl>http://www.onvif.org/Documents/Specifications.aspx"
                 "</tds:WsdlUrl></tds:GetWsdlUrlResponse>",
            {} };
    if (op == "GetEndpointReference")
        return { "<tds:GetEndpointReferenceResponse>" + element("tds:GUID", "urn:uuid:" + camera_.endpoint)
                + "</tds:GetEndpointReferenceResponse>",
            {} };
    if (op == "GetNetworkInterfaces")
        return { networkInterfaces(), {} };
    if (op == "GetDNS")
        return { dns(), {} };
    if (op == "GetNetworkDefaultGateway")
        return { defaultGateway(), {} };
    if (op == "GetNTP")
        // The time is the machine's clock; how that is kept is not ours to say.
        return { "<tds:GetNTPResponse><tds:NTPInformation><tt:FromDHCP>false</tt:FromDHCP></tds:NTPInformation>"
                 "</tds:GetNTPResponse>",
            {} };
    if (op == "GetNetworkProtocols")
        return { networkProtocols(), {} };
    if (op == "GetDiscoveryMode")
        return { std::string("<tds:GetDiscoveryModeResponse><tds:DiscoveryMode>")
                + (site_.discoverable ? "Discoverable" : "NonDiscoverable")
                + "</tds:DiscoveryMode></tds:GetDiscoveryModeResponse>",
            {} };
    if (op == "GetUsers")
        return { users(), {} };
    if (readOnlySettings().contains(op))
        return { {},
            SoapEnvelope::receiver("ter:ActionNotSupported",
                op + " is not supported: the camera's network, time, users and scopes are the host's and qvhost's") };
    if (unsupportedActions().contains(op))
        return { {},
            SoapEnvelope::receiver(
                "ter:ActionNotSupported", op + " is not supported: the camera is a service of qvhost") };
    return { {}, SoapEnvelope::receiver("ter:ActionNotSupported", "the device service does not offer " + op) };
}

std::string DeviceService::deviceInformation() const
{
    return "<tds:GetDeviceInformationResponse>" + element("tds:Manufacturer", camera_.manufacturer)
        + element("tds:Model", camera_.model) + element("tds:FirmwareVersion", camera_.firmware)
        + element("tds:SerialNumber", camera_.serialNumber) + element("tds:HardwareId", camera_.hardwareId)
        + "</tds:GetDeviceInformationResponse>";
}

SoapEnvelope::Reply DeviceService::capabilities(const SoapRequest& request) const
{
    bool device = false;
    bool events = false;
    bool media = false;
    bool any = false;
    for (pugi::xml_node n = request.operationNode().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || XmlNames::localName(n) != "Category")
            continue;
        any = true;
        const std::string category = n.text().get();
        if (category == "All")
            device = events = media = true;
        else if (category == "Device")
            device = true;
        else if (category == "Events")
            events = true;
        else if (category == "Media")
            media = true;
        else if (category == "Analytics" || category == "Imaging" || category == "PTZ")
            return { {},
                SoapEnvelope::receiver("ter:ActionNotSupported", "ter:NoSuchService", "no " + category + " service") };
        else
            return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "no such category: " + category) };
    }
    if (!any)
        device = events = media = true;
    std::string body = "<tds:GetCapabilitiesResponse><tds:Capabilities>";
    if (device)
        body += "<tt:Device>" + element("tt:XAddr", root_ + "device_service")
            + "<tt:Network><tt:IPFilter>false</tt:IPFilter><tt:ZeroConfiguration>false</tt:ZeroConfiguration>"
              "<tt:IPVersion6>false</tt:IPVersion6><tt:DynDNS>false</tt:DynDNS></tt:Network>"
              "<tt:System><tt:DiscoveryResolve>false</tt:DiscoveryResolve><tt:DiscoveryBye>true</tt:DiscoveryBye>"
              "<tt:RemoteDiscovery>false</tt:RemoteDiscovery><tt:SystemBackup>false</tt:SystemBackup>"
              "<tt:SystemLogging>false</tt:SystemLogging><tt:FirmwareUpgrade>false</tt:FirmwareUpgrade>"
              "<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor></tt:SupportedVersions></tt:System>"
              "<tt:Security><tt:TLS1.1>false</tt:TLS1.1><tt:TLS1.2>false</tt:TLS1.2>"
              "<tt:OnboardKeyGeneration>false</tt:OnboardKeyGeneration>"
              "<tt:AccessPolicyConfig>false</tt:AccessPolicyConfig>"
              "<tt:X.509Token>false</tt:X.509Token><tt:SAMLToken>false</tt:SAMLToken>"
              "<tt:KerberosToken>false</tt:KerberosToken><tt:RELToken>false</tt:RELToken></tt:Security>"
              "</tt:Device>";
    if (events)
        body += "<tt:Events>" + element("tt:XAddr", root_ + "event_service")
            + "<tt:WSSubscriptionPolicySupport>false</tt:WSSubscriptionPolicySupport>"
              "<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"
              "<tt:WSPausableSubscriptionManagerInterfaceSupport>false</"
              "tt:WSPausableSubscriptionManagerInterfaceSupport>"
              "</tt:Events>";
    if (media)
        body += "<tt:Media>" + element("tt:XAddr", root_ + "media_service")
            + "<tt:StreamingCapabilities><tt:RTPMulticast>" + flag(ServiceCapabilities::kRtpMulticast)
            + "</tt:RTPMulticast><tt:RTP_TCP>"
            + flag(ServiceCapabilities::kRtpRtspTcp || ServiceCapabilities::kRtspOverHttp)
            + "</tt:RTP_TCP><tt:RTP_RTSP_TCP>" + flag(ServiceCapabilities::kRtpRtspTcp)
            + "</tt:RTP_RTSP_TCP></tt:StreamingCapabilities><tt:Extension><tt:ProfileCapabilities>"
              "<tt:MaximumNumberOfProfiles>"
            + std::to_string(ServiceCapabilities(camera_, false).maximumProfiles())
            + "</tt:MaximumNumberOfProfiles></tt:ProfileCapabilities></tt:Extension></tt:Media>";
    if (device && events && media && site_.recordings)
        body += "<tt:Extension><tt:Search>" + element("tt:XAddr", root_ + "search_service")
            + "<tt:MetadataSearch>false</tt:MetadataSearch></tt:Search><tt:Replay>"
            + element("tt:XAddr", root_ + "replay_service") + "</tt:Replay></tt:Extension>";
    return { body + "</tds:Capabilities></tds:GetCapabilitiesResponse>", {} };
}

std::string DeviceService::services(bool withCapabilities) const
{
    const ServiceCapabilities capabilities(camera_, !site_.user.empty());
    auto service = [&](const char* ns, const std::string& address, int major, int minor) {
        return std::string("<tds:Service><tds:Namespace>") + ns + "</tds:Namespace>" + element("tds:XAddr", address)
            + (withCapabilities ? "<tds:Capabilities>" + capabilities.of(ns).value_or("") + "</tds:Capabilities>" : "")
            + "<tds:Version><tt:Major>" + std::to_string(major) + "</tt:Major><tt:Minor>" + std::to_string(minor)
            + "</tt:Minor></tds:Version></tds:Service>";
    };
    return "<tds:GetServicesResponse>" + service(kNamespace, root_ + "device_service", 2, 0)
        + service(MediaService::kNamespace, root_ + "media_service", 2, 0)
        + service(MediaService::kMedia2Namespace, root_ + "media2_service", 2, 0)
        + service(EventService::kNamespace, root_ + "event_service", 2, 0)
        + (site_.recordings ? service(RecordingSearchService::kNamespace, root_ + "search_service", 2, 0)
                    + service(ReplayService::kNamespace, root_ + "replay_service", 2, 0)
                            : std::string())
        + "</tds:GetServicesResponse>";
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
    const std::string prefix = std::to_string(prefixLength(address_, ipv6));
    const std::string config = ipv6
        ? "<tt:IPv6><tt:Enabled>true</tt:Enabled><tt:Config><tt:DHCP>Off</tt:DHCP><tt:Manual>"
            + element("tt:Address", address_) + element("tt:PrefixLength", prefix)
            + "</tt:Manual></tt:Config></tt:IPv6>"
        : "<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:Manual>" + element("tt:Address", address_)
            + element("tt:PrefixLength", prefix) + "</tt:Manual><tt:DHCP>false</tt:DHCP></tt:Config></tt:IPv4>";
    // Each camera its own hardware address: systems that key on it must
    // see two cameras at one address as two.
    return "<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token=\"net0\"><tt:Enabled>true</tt:Enabled>"
           "<tt:Info><tt:Name>net0</tt:Name>"
        + element("tt:HwAddress", OnvifIdentity::macAddress(camera_.id)) + "</tt:Info>" + config
        + "</tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>";
}

std::string DeviceService::dns()
{
    // The resolvers of the machine the services run on.
    std::string servers;
    std::ifstream file("/etc/resolv.conf");
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string key, value;
        if (!(words >> key >> value) || key != "nameserver")
            continue;
        const bool ipv6 = value.find(':') != std::string::npos;
        servers += std::string("<tt:DNSManual><tt:Type>") + (ipv6 ? "IPv6" : "IPv4") + "</tt:Type>"
            + element(ipv6 ? "tt:IPv6Address" : "tt:IPv4Address", value) + "</tt:DNSManual>";
    }
    return "<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>false</tt:FromDHCP>" + servers
        + "</tds:DNSInformation></tds:GetDNSResponse>";
}

std::string DeviceService::defaultGateway()
{
    // The machine's IPv4 default routes: their gateway is in network byte
    // order, as hexadecimal.
    std::string gateways;
    std::ifstream file("/proc/net/route");
    std::string line;
    std::getline(file, line); // the column names
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string name, destination, gateway;
        if (!(words >> name >> destination >> gateway) || destination != "00000000")
            continue;
        in_addr address {};
        address.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        if (address.s_addr && ::inet_ntop(AF_INET, &address, text, sizeof text))
            gateways += element("tt:IPv4Address", text);
    }
    return "<tds:GetNetworkDefaultGatewayResponse><tds:NetworkGateway>" + gateways
        + "</tds:NetworkGateway></tds:GetNetworkDefaultGatewayResponse>";
}

std::string DeviceService::networkProtocols() const
{
    // Only what is served: an entry needs its port.
    auto protocol = [](const char* name, int port) {
        return port <= 0 ? std::string()
                         : std::string("<tds:NetworkProtocols><tt:Name>") + name
                + "</tt:Name><tt:Enabled>true"
                  "</tt:Enabled>"
                + element("tt:Port", std::to_string(port)) + "</tds:NetworkProtocols>";
    };
    // The streams' port, when they are served over plain RTSP.
    int rtsp = 0;
    for (const OnvifCamera::Profile& profile : camera_.profiles)
        if (profile.streamUri.starts_with("rtsp://"))
            rtsp = portOf(profile.streamUri);
    return "<tds:GetNetworkProtocolsResponse>" + protocol("HTTP", portOf(root_)) + protocol("RTSP", rtsp)
        + "</tds:GetNetworkProtocolsResponse>";
}

std::string DeviceService::users() const
{
    // The one user of the run's credentials, who may do all there is.
    const std::string user = site_.user.empty()
        ? std::string()
        : "<tds:User>" + element("tt:Username", site_.user) + "<tt:UserLevel>Administrator</tt:UserLevel></tds:User>";
    return "<tds:GetUsersResponse>" + user + "</tds:GetUsersResponse>";
}

} // namespace qvhost

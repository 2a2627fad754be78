#include "host/onvif/DiscoveryMessages.h"

#include <sstream>

#include <pugixml.hpp>

#include "host/base/Uuid.h"
#include "host/onvif/DeviceService.h"
#include "host/onvif/OnvifScopes.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

constexpr const char* kDiscoveryNamespace = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr const char* kNetworkNamespace = "http://www.onvif.org/ver10/network/wsdl";
constexpr const char* kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr const char* kRfc3986 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986";
constexpr const char* kStrcmp0 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0";

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : " ") + XmlNames::escape(item);
    return out;
}

std::string envelope(const std::string& action, const std::string& header, const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"") + SoapEnvelope::kNamespace
        + "\" xmlns:a=\"" + kAddressing + "\" xmlns:d=\"" + kDiscoveryNamespace + "\" xmlns:dn=\"" + kNetworkNamespace
        + "\" xmlns:tds=\"" + DeviceService::kNamespace + "\"><s:Header><a:MessageID>urn:uuid:" + Uuid::random()
        + "</a:MessageID><a:Action>" + kDiscoveryNamespace + "/" + action + "</a:Action>" + header
        + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

std::string sequence(DiscoveryMessages::Sequence s)
{
    return "<d:AppSequence InstanceId=\"" + std::to_string(s.instance) + "\" MessageNumber=\""
        + std::to_string(s.number) + "\"/>";
}

std::string reference(const OnvifCamera& camera)
{
    return "<a:EndpointReference><a:Address>urn:uuid:" + camera.endpoint + "</a:Address></a:EndpointReference>";
}

std::string description(const OnvifCamera& camera, const std::string& xaddr)
{
    return reference(camera) + "<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes>"
        + joined(OnvifScopes::of(camera)) + "</d:Scopes><d:XAddrs>" + XmlNames::escape(xaddr)
        + "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>";
}

} // namespace

std::optional<DiscoveryMessages::Probe> DiscoveryMessages::parseProbe(const std::string& datagram)
{
    pugi::xml_document document;
    if (!document.load_buffer(datagram.data(), datagram.size()))
        return std::nullopt;
    const pugi::xml_node envelope = document.document_element();
    if (XmlNames::localName(envelope) != "Envelope")
        return std::nullopt;
    const pugi::xml_node probeNode = XmlNames::child(XmlNames::child(envelope, "Body"), "Probe");
    if (!probeNode || XmlNames::namespaceOf(probeNode) != kDiscoveryNamespace)
        return std::nullopt;
    Probe probe;
    probe.messageId = XmlNames::child(XmlNames::child(envelope, "Header"), "MessageID").text().get();
    const pugi::xml_node types = XmlNames::child(probeNode, "Types");
    for (const std::string& qname : words(types.text().get())) {
        const auto colon = qname.find(':');
        // Many clients send the bare type name: it is matched by name alone.
        if (colon == std::string::npos)
            probe.types.emplace_back(std::string(), qname);
        else
            probe.types.emplace_back(XmlNames::resolve(types, qname.substr(0, colon)), qname.substr(colon + 1));
    }
    const pugi::xml_node scopes = XmlNames::child(probeNode, "Scopes");
    probe.scopes = words(scopes.text().get());
    probe.matchBy = scopes.attribute("MatchBy").value();
    return probe;
}

bool DiscoveryMessages::matches(const Probe& probe, const OnvifCamera& camera)
{
    static const std::vector<std::pair<std::string, std::string>> kTypes {
        { kNetworkNamespace, "NetworkVideoTransmitter" }, { DeviceService::kNamespace, "Device" }
    };
    for (const auto& [ns, local] : probe.types) {
        bool found = false;
        for (const auto& [haveNs, haveLocal] : kTypes)
            found = found || (local == haveLocal && (ns.empty() || ns == haveNs));
        if (!found)
            return false;
    }
    const std::vector<std::string> scopes = OnvifScopes::of(camera);
    for (const std::string& wanted : probe.scopes) {
        bool found = false;
        if (probe.matchBy.empty() || probe.matchBy == kRfc3986)
            found = OnvifScopes::matches(scopes, wanted);
        else if (probe.matchBy == kStrcmp0)
            for (const std::string& scope : scopes)
                found = found || scope == wanted;
        if (!found)
            return false;
    }
    return true;
}

std::string DiscoveryMessages::hello(const OnvifCamera& camera, const std::string& xaddr, Sequence s)
{
    return envelope("Hello", "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>" + sequence(s),
        "<d:Hello>" + description(camera, xaddr) + "</d:Hello>");
}

std::string DiscoveryMessages::bye(const OnvifCamera& camera, Sequence s)
{
    return envelope("Bye", "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>" + sequence(s),
        "<d:Bye>" + reference(camera) + "</d:Bye>");
}

std::string DiscoveryMessages::probeMatch(
    const OnvifCamera& camera, const std::string& xaddr, const std::string& relatesTo, Sequence s)
{
    return envelope("ProbeMatches",
        "<a:RelatesTo>" + XmlNames::escape(relatesTo)
            + "</a:RelatesTo><a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To>"
            + sequence(s),
        "<d:ProbeMatches><d:ProbeMatch>" + description(camera, xaddr) + "</d:ProbeMatch></d:ProbeMatches>");
}

} // namespace qvhost

#include "host/onvif/SoapRequest.h"

#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

constexpr const char* kSecurityNamespace
    = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";

std::optional<SoapRequest::UsernameToken> usernameToken(const pugi::xml_node& header)
{
    for (pugi::xml_node entry = header.first_child(); entry; entry = entry.next_sibling()) {
        if (entry.type() != pugi::node_element || XmlNames::localName(entry) != "Security"
            || XmlNames::namespaceOf(entry) != kSecurityNamespace)
            continue;
        const pugi::xml_node token = XmlNames::child(entry, "UsernameToken");
        if (!token)
            continue;
        SoapRequest::UsernameToken t;
        t.username = XmlNames::child(token, "Username").text().get();
        const pugi::xml_node password = XmlNames::child(token, "Password");
        t.password = password.text().get();
        t.passwordType = password.attribute("Type").value();
        t.nonce = XmlNames::child(token, "Nonce").text().get();
        t.created = XmlNames::child(token, "Created").text().get();
        return t;
    }
    return std::nullopt;
}

} // namespace

std::optional<SoapRequest> SoapRequest::parse(const std::string& text, std::string& error)
{
    SoapRequest request;
    request.document_ = std::make_shared<pugi::xml_document>();
    // pugixml reads no document type declaration: no entity is expanded.
    const pugi::xml_parse_result parsed = request.document_->load_buffer(text.data(), text.size());
    if (!parsed) {
        error = std::string("malformed XML: ") + parsed.description();
        return std::nullopt;
    }
    const pugi::xml_node envelope = request.document_->document_element();
    if (XmlNames::localName(envelope) != "Envelope" || XmlNames::namespaceOf(envelope) != SoapEnvelope::kNamespace) {
        error = "not a SOAP 1.2 envelope";
        return std::nullopt;
    }
    const pugi::xml_node body = XmlNames::child(envelope, "Body");
    if (!body || XmlNames::namespaceOf(body) != SoapEnvelope::kNamespace) {
        error = "the envelope has no body";
        return std::nullopt;
    }
    const pugi::xml_node operation
        = body.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    if (!operation) {
        error = "the body names no operation";
        return std::nullopt;
    }
    request.operationNode_ = operation;
    request.operation_ = std::string(XmlNames::localName(operation));
    request.namespace_ = XmlNames::namespaceOf(operation);
    if (const pugi::xml_node header = XmlNames::child(envelope, "Header"))
        request.token_ = usernameToken(header);
    return request;
}

std::string SoapRequest::argument(const char* local) const
{
    return XmlNames::child(operationNode_, local).text().get();
}

} // namespace qvhost

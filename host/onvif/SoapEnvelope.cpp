#include "host/onvif/SoapEnvelope.h"

#include "host/onvif/XmlNames.h"

namespace qvhost {

std::string SoapEnvelope::wrap(const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"") + kNamespace
        + "\" xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
          " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
          " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
          " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
          " xmlns:ter=\"http://www.onvif.org/ver10/error\"><s:Body>"
        + body + "</s:Body></s:Envelope>\n";
}

std::string SoapEnvelope::fault(const Fault& fault)
{
    std::string code = "<s:Code><s:Value>" + fault.code + "</s:Value>";
    if (!fault.subcode.empty()) {
        code += "<s:Subcode><s:Value>" + fault.subcode + "</s:Value>";
        if (!fault.detail.empty())
            code += "<s:Subcode><s:Value>" + fault.detail + "</s:Value></s:Subcode>";
        code += "</s:Subcode>";
    }
    code += "</s:Code>";
    return wrap("<s:Fault>" + code + "<s:Reason><s:Text xml:lang=\"en\">" + XmlNames::escape(fault.reason)
        + "</s:Text></s:Reason></s:Fault>");
}

SoapEnvelope::Fault SoapEnvelope::sender(std::string subcode, std::string reason)
{
    return { 400, "s:Sender", std::move(subcode), std::move(reason) };
}

SoapEnvelope::Fault SoapEnvelope::receiver(std::string subcode, std::string reason)
{
    return { 500, "s:Receiver", std::move(subcode), std::move(reason) };
}

SoapEnvelope::Fault SoapEnvelope::sender(std::string subcode, std::string detail, std::string reason)
{
    return { 400, "s:Sender", std::move(subcode), std::move(reason), std::move(detail) };
}

SoapEnvelope::Fault SoapEnvelope::receiver(std::string subcode, std::string detail, std::string reason)
{
    return { 500, "s:Receiver", std::move(subcode), std::move(reason), std::move(detail) };
}

} // namespace qvhost

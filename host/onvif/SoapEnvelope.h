#pragma once
// The SOAP 1.2 envelopes the network-camera services answer with: a body
// wrapped with the namespaces the answers use, and the standard faults.

#include <optional>
#include <string>

namespace qvhost {

class SoapEnvelope {
public:
    static constexpr const char* kNamespace = "http://www.w3.org/2003/05/soap-envelope";
    static constexpr const char* kContentType = "application/soap+xml; charset=utf-8";

    // The body's XML inside an envelope that declares the prefixes s, tds,
    // trt, tr2, tt and ter.
    static std::string wrap(const std::string& body);

    struct Fault {
        int httpStatus = 400;
        std::string code; // "s:Sender" or "s:Receiver"
        std::string subcode; // e.g. "ter:NotAuthorized"; empty for none
        std::string reason;
        // The subcode's own subcode, e.g. "ter:NoProfile" under
        // "ter:InvalidArgVal"; empty for none.
        std::string detail {};
    };
    static std::string fault(const Fault& fault);

    // What a service answers: the body's XML, or a fault.
    struct Reply {
        std::string body;
        std::optional<Fault> fault;
    };

    // The faults the services give.
    static Fault sender(std::string subcode, std::string reason);
    static Fault receiver(std::string subcode, std::string reason);
    // The same with the subcode's subcode.
    static Fault sender(std::string subcode, std::string detail, std::string reason);
    static Fault receiver(std::string subcode, std::string detail, std::string reason);
};

} // namespace qvhost

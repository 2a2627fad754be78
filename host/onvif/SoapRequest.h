#pragma once
// A SOAP 1.2 request as the network-camera services receive it: the body's
// operation with its namespace, and the WS-Security UsernameToken of the
// header when there is one.

#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

namespace qvhost {

class SoapRequest {
public:
    struct UsernameToken {
        std::string username;
        std::string passwordType; // the Type attribute, as sent
        std::string password; // base64 digest (or clear text, which is refused)
        std::string nonce; // base64
        std::string created; // xs:dateTime
    };

    // The request, or nothing with error set to the reason a fault gives.
    static std::optional<SoapRequest> parse(const std::string& text, std::string& error);

    // The local name of the body's one element, e.g. "GetProfiles".
    const std::string& operation() const { return operation_; }
    const std::string& operationNamespace() const { return namespace_; }
    // The body's element, for the operation's arguments.
    pugi::xml_node operationNode() const { return operationNode_; }
    // The text of the operation's child with this local name, or empty.
    std::string argument(const char* local) const;
    const std::optional<UsernameToken>& token() const { return token_; }

private:
    std::shared_ptr<pugi::xml_document> document_;
    pugi::xml_node operationNode_;
    std::string operation_;
    std::string namespace_;
    std::optional<UsernameToken> token_;
};

} // namespace qvhost

#pragma once
// SOAP 1.2 requests to the network-camera services as a client makes them:
// a body in an envelope whose header carries a UsernameToken made now.

#include <ctime>
#include <string>

#include "host/onvif/UsernameTokenCheck.h"

namespace qvhost::test {

// The envelope of body with a token of admin's password; the nonce's
// length is a multiple of 3.
inline std::string soapWithToken(const std::string& body, const std::string& nonce, const std::string& password)
{
    const std::time_t now = std::time(nullptr);
    char created[32];
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The nonce's base64 for the header; the digest takes its raw bytes.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i + 2 < nonce.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(nonce[i]) << 16 | static_cast<unsigned char>(nonce[i + 1]) << 8
            | static_cast<unsigned char>(nonce[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            encoded += kAlphabet[(v >> shift) & 63];
    }
    return std::string(R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header>)")
        + R"(<Security xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">)"
        + "<UsernameToken><Username>admin</Username><Password "
          "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">"
        + UsernameTokenCheck::digest(nonce, created, password) + "</Password><Nonce>" + encoded + "</Nonce><Created>"
        + created + "</Created></UsernameToken></Security></s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

} // namespace qvhost::test

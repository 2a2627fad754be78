#pragma once
// SOAP 1.2 requests to the network-camera services as a client makes them:
// a body in an envelope whose header carries a UsernameToken made now; and
// the notifications of an event service's answer.

#include <ctime>
#include <string>
#include <vector>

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

// The text between the first after (from from on) and the next before;
// empty when either is missing.
inline std::string between(
    const std::string& text, const std::string& after, const std::string& before, std::size_t from = 0)
{
    const std::size_t start = text.find(after, from);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find(before, start + after.size());
    return end == std::string::npos ? std::string() : text.substr(start + after.size(), end - start - after.size());
}

// "topic operation state" of every notification of an answer, in order;
// operation and state empty where the message has none.
inline std::vector<std::string> notifications(const std::string& body)
{
    std::vector<std::string> found;
    const std::string open = "<wsnt:NotificationMessage>";
    const std::string close = "</wsnt:NotificationMessage>";
    for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + open.size())) {
        const std::string one = between(body, open, close, at);
        found.push_back(between(between(one, "<wsnt:Topic ", "</wsnt:Topic>") + "<", ">", "<") + " "
            + between(one, "PropertyOperation=\"", "\"") + " " + between(one, "Name=\"State\" Value=\"", "\""));
    }
    return found;
}

} // namespace qvhost::test

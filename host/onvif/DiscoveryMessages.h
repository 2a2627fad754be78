#pragma once
// The WS-Discovery messages of a target service: a Probe read and matched
// against a camera, and the Hello, Bye and ProbeMatches texts sent.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/onvif/OnvifCamera.h"

namespace qvhost {

class DiscoveryMessages {
public:
    struct Probe {
        std::string messageId;
        // Namespace and local name of each wanted type; the namespace is
        // empty where the probe gave no prefix or left it undeclared.
        std::vector<std::pair<std::string, std::string>> types;
        std::vector<std::string> scopes;
        std::string matchBy; // empty: the default rule
    };

    // The probe in a datagram, or nothing for any other message or
    // malformed XML.
    static std::optional<Probe> parseProbe(const std::string& datagram);
    // True when the camera is of every wanted type and has every wanted
    // scope.
    static bool matches(const Probe& probe, const OnvifCamera& camera);

    // The sequence of the announcements: the instance (fixed for a run) and
    // the message number.
    struct Sequence {
        unsigned long instance = 0;
        unsigned long number = 0;
    };
    static std::string hello(const OnvifCamera& camera, const std::string& xaddr, Sequence sequence);
    static std::string bye(const OnvifCamera& camera, Sequence sequence);
    static std::string probeMatch(
        const OnvifCamera& camera, const std::string& xaddr, const std::string& relatesTo, Sequence sequence);
};

} // namespace qvhost

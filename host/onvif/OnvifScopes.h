#pragma once
// The scopes a camera is announced and probed with: its profile, type,
// name and hardware, and the matching of a probe's scope against them.

#include <string>
#include <vector>

#include "host/onvif/OnvifCamera.h"

namespace qvhost {

class OnvifScopes {
public:
    static std::vector<std::string> of(const OnvifCamera& camera);
    // A probe's scope matches a camera's when it is the same or a leading
    // part of it that ends at a "/" (the default rule, RFC 3986 prefix).
    static bool matches(const std::vector<std::string>& scopes, const std::string& probe);
    // Percent-encodes everything but unreserved characters, for a scope's
    // last segment.
    static std::string segment(const std::string& text);
};

} // namespace qvhost

#include "host/onvif/OnvifScopes.h"

#include <cctype>

namespace qvhost {

namespace {

constexpr const char* kScopeRoot = "onvif://www.onvif.org/";

std::string withoutTrailingSlash(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string OnvifScopes::segment(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0f];
        }
    }
    return out;
}

std::vector<std::string> OnvifScopes::of(const OnvifCamera& camera)
{
    const std::string root = kScopeRoot;
    return { root + "Profile/Streaming", root + "type/video_encoder", root + "type/Network_Video_Transmitter",
        root + "name/" + segment("camera " + camera.id), root + "hardware/" + segment(camera.model),
        root + "location/qvhost" };
}

bool OnvifScopes::matches(const std::vector<std::string>& scopes, const std::string& probe)
{
    const std::string wanted = withoutTrailingSlash(probe);
    for (const std::string& scope : scopes) {
        const std::string have = withoutTrailingSlash(scope);
        if (have == wanted
            || (have.size() > wanted.size() && have.compare(0, wanted.size(), wanted) == 0
                && have[wanted.size()] == '/'))
            return true;
    }
    return false;
}

} // namespace qvhost

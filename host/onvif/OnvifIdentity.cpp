#include "host/onvif/OnvifIdentity.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace qvhost {

namespace {

// Ids below this are their own address.
constexpr std::uint32_t kNumbered = 1u << 23;

bool told(const std::string& text)
{
    return !text.empty() && text != "NONE" && text != "unknown";
}

} // namespace

std::string OnvifIdentity::serialNumber(const std::string& fromTransmitter, const std::string& camera)
{
    return told(fromTransmitter) ? fromTransmitter : "TX" + camera;
}

std::string OnvifIdentity::hardwareId(const std::string& fromTransmitter, const std::string& camera)
{
    return (told(fromTransmitter) ? fromTransmitter : std::string("unknown")) + "/" + camera;
}

std::string OnvifIdentity::macAddress(const std::string& camera)
{
    std::uint32_t low = 0;
    const char* end = camera.data() + camera.size();
    const auto [at, error] = std::from_chars(camera.data(), end, low);
    if (camera.empty() || error != std::errc() || at != end || low >= kNumbered) {
        // FNV-1a folded to 23 bits, above every numbered one.
        std::uint32_t hash = 2166136261u;
        for (const char c : camera)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        low = kNumbered | (((hash >> 23) ^ hash) & (kNumbered - 1));
    }
    char text[18];
    // 0x02: locally administered, unicast; "QV" keeps the range our own.
    std::snprintf(text, sizeof text, "02:51:56:%02x:%02x:%02x", (low >> 16) & 0xFF, (low >> 8) & 0xFF, low & 0xFF);
    return text;
}

} // namespace qvhost

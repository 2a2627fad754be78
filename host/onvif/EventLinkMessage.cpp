#include "host/onvif/EventLinkMessage.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "host/onvif/EventTime.h"

namespace qvhost {

namespace {

constexpr const char* kVideoSource = "video_source";

// A field's text: strings as they are, numbers and booleans in JSON.
std::optional<std::string> text(const nlohmann::json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number() || value.is_boolean())
        return value.dump();
    return std::nullopt;
}

} // namespace

std::string EventLinkMessage::topic(const std::string& kind)
{
    std::string name;
    bool upper = true;
    for (const char c : kind) {
        if (c == '_') {
            if (upper)
                return {};
            upper = true;
        } else if (std::islower(static_cast<unsigned char>(c))
            || (!upper && std::isdigit(static_cast<unsigned char>(c)))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            return {};
        }
    }
    return name.empty() || upper ? std::string() : "qvh:Link/" + name;
}

const std::vector<std::string>& EventLinkMessage::kinds()
{
    static const std::vector<std::string> known { "offline", "signal_lost", "signal_weak", "lossy_link", "moved",
        "receiver_gone", "recording_paused", "settings_changed" };
    return known;
}

std::optional<EventLinkMessage::Mapped> EventLinkMessage::of(
    const nlohmann::json& event, std::chrono::system_clock::time_point now)
{
    if (!event.is_object())
        return std::nullopt;
    const auto field = [&](const char* name) {
        const auto it = event.find(name);
        return it == event.end() ? std::optional<std::string>() : text(*it);
    };
    const std::optional<std::string> camera = field("camera");
    const std::optional<std::string> kind = field("kind");
    const std::optional<std::string> phase = field("phase");
    if (!camera || camera->empty() || !kind || !phase || (*phase != "begin" && *phase != "end"))
        return std::nullopt;
    Mapped mapped;
    mapped.camera = *camera;
    EventMessage& m = mapped.message;
    m.topic = topic(*kind);
    if (m.topic.empty())
        return std::nullopt;
    m.operation = EventMessage::Operation::changed;
    m.utcTime = now;
    if (const auto at = field(*phase == "begin" ? "start" : "end"))
        if (const auto parsed = EventTime::dateTime(*at))
            m.utcTime = *parsed;
    m.source = { { "Source", kVideoSource } };
    m.data = { { "State", *phase == "begin" ? "true" : "false" } };
    // The episode's own fields follow, in the object's (sorted) order.
    for (const auto& [name, value] : event.items()) {
        if (name == "camera" || name == "kind" || name == "phase")
            continue;
        if (name.empty())
            continue;
        if (const auto t = text(value)) {
            std::string item = name;
            // "start" becomes "Start": the items' names are capitalised.
            item[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
            m.data.push_back({ item, *t });
        }
    }
    return mapped;
}

} // namespace qvhost

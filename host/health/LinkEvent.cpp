#include "host/health/LinkEvent.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace qvhost {

namespace {

constexpr std::array<std::string_view, LinkEvent::kKinds> kNames { "offline", "signal_lost", "signal_weak",
    "lossy_link", "moved", "receiver_gone", "recording_paused", "settings_changed" };

} // namespace

std::string_view LinkEvent::kindName(Kind kind)
{
    return kNames[static_cast<std::size_t>(kind)];
}

std::optional<LinkEvent::Kind> LinkEvent::kindNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name)
            return static_cast<Kind>(i);
    return std::nullopt;
}

std::string LinkEvent::utcText(int64_t ms)
{
    const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms - seconds * 1000));
    return text;
}

nlohmann::json LinkEvent::toJson() const
{
    nlohmann::json j = fields.is_object() ? fields : nlohmann::json::object();
    j["kind"] = kindName(kind);
    j["phase"] = begin ? "begin" : "end";
    j["camera"] = camera;
    j["start"] = utcText(startMs);
    if (!begin && endMs) {
        j["end"] = utcText(*endMs);
        j["seconds"] = static_cast<double>(*endMs - startMs) / 1000.0;
    }
    j["cause"] = cause;
    return j;
}

} // namespace qvhost

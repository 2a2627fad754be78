#pragma once
// One begin or end of a link episode, as the events file, the console and
// the subscribers get it: a JSON object with "kind", "phase", "camera",
// "start", "end" (at the end only), "cause" and any further fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qvhost {

struct LinkEvent {
    enum class Kind {
        Offline,
        SignalLost,
        SignalWeak,
        LossyLink,
        Moved,
        ReceiverGone,
        RecordingPaused,
        SettingsChanged,
    };
    static constexpr int kKinds = 8;

    Kind kind = Kind::Offline;
    bool begin = true;
    std::string camera;
    int64_t startMs = 0;
    std::optional<int64_t> endMs; // at the end
    std::string cause;
    nlohmann::json fields = nlohmann::json::object(); // further string and number fields

    // "offline", "signal_lost", ... as the JSON has them.
    static std::string_view kindName(Kind kind);
    static std::optional<Kind> kindNamed(std::string_view name);
    // RFC 3339 in UTC with milliseconds: "2027-01-03T09:42:29.250Z".
    static std::string utcText(int64_t ms);

    nlohmann::json toJson() const;
};

} // namespace qvhost

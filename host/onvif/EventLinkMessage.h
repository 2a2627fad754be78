#pragma once
// A camera's link event (a JSON object per begin and end of an episode:
// "kind", "phase", "camera", "start", "end", "cause" and further fields) as a
// property of the event service: topic qvh:Link/<Kind> of the camera's
// video source, its state true from "begin" to "end".

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "host/onvif/EventMessage.h"

namespace qvhost {

class EventLinkMessage {
public:
    struct Mapped {
        std::string camera;
        EventMessage message; // operation: changed
    };

    // "qvh:Link/SignalLost" for "signal_lost"; empty for a kind that is not
    // lower-case words joined by underscores.
    static std::string topic(const std::string& kind);
    // The kinds the event service lists in its topic set.
    static const std::vector<std::string>& kinds();

    // The event as a message, its time its phase's ("start" or "end",
    // else now); nothing for an object without a camera, a kind or a phase
    // of "begin" or "end".
    static std::optional<Mapped> of(const nlohmann::json& event, std::chrono::system_clock::time_point now);
};

} // namespace qvhost

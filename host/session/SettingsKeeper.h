#pragma once
// Gives a transmitter that comes back (after a power cycle, a move, another
// receiver: its camera found again) the settings the site asked it to keep
// (DesiredSettings), once: when what it reports once configured differs,
// the desired values are written and committed again, with one line and an
// event. A change the camera refuses is reported and not tried again until
// the transmitter comes back once more.
//
// The host sees the transmitter's configuration only through the host
// interfaces: a camera whose parameters answer without a transmitter has
// gone; until the plug-in has read the transmitter's configuration, its
// encoders report the plug-in's built-in geometry and its parameters their
// defaults, so the keeper waits for the encoders to report the
// transmitter's own, or for kSettle where they never do.

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "host/session/DesiredSettings.h"

namespace qvhost {

class CameraSession;

class SettingsKeeper {
public:
    using Clock = std::chrono::steady_clock;
    // An event ("settings_changed", begin and end) for whoever reports
    // events; one line (without "qvhost: " and the newline) for the log.
    using Events = std::function<void(const nlohmann::json&)>;
    using Log = std::function<void(const std::string&)>;

    // Where the encoders never tell that the configuration was read.
    static constexpr std::chrono::seconds kSettle { 15 };

    explicit SettingsKeeper(DesiredSettings& desired, Events events = {}, Log log = {});

    // On the main thread, at each poll.
    void check(CameraSession& session, Clock::time_point now);

private:
    struct Watch {
        bool away = true;
        // The encoders reported the transmitter's own geometry.
        bool configured = false;
        Clock::time_point since {};
        // Compared (and applied, where needed) since the transmitter came.
        bool done = false;
    };

    void compareAndApply(CameraSession& session, const DesiredSettings::Camera& desired);
    void emit(const std::string& camera, const std::string& cause, const std::string& changed);

    DesiredSettings& desired_;
    Events events_;
    Log log_;
    std::map<std::string, Watch> watches_;
};

} // namespace qvhost

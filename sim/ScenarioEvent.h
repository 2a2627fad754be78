#pragma once
// One change a scenario makes during a run, at a time on the process clock
// counted from when the scenario was applied: a receiver unplugged, plugged
// or failing its reads, a transmitter's signal fading, the transmitter
// moving, rebooting, or a fault of it switched on or off.

#include <chrono>
#include <cstdint>
#include <optional>

#include "sim/FaultSetting.h"

namespace ite::sim {

struct ScenarioEvent {
    enum class Action { Unplug, Plug, ReadError, Fade, Move, Reboot, Fault };

    std::chrono::milliseconds at {};
    Action action = Action::Unplug;
    // The receiver of Unplug, Plug and ReadError; the transmitter otherwise.
    uint16_t target = 0;
    // Fade: only this receiver's link (none: every receiver's).
    std::optional<uint16_t> receiver;
    // ReadError: the errno (0: reads work again); Fade: the strength; Move:
    // the channel; Reboot: 1 when the transmitter comes up with its defaults.
    int value = 0;
    // Fade: how long the change takes.
    std::chrono::milliseconds over {};
    // Fault: what is switched, on or off.
    FaultSetting fault;
    bool on = true;
};

} // namespace ite::sim

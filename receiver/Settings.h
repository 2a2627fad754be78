#pragma once
// Process-wide tuning values: compiled-in defaults, overridden once from the
// configuration file while the discovery manager is constructed.

#include <cstdint>

namespace ite {

struct Settings {
    // Signal strength (0..100) a receiver must exceed to be trusted.
    int32_t minStrength = 70;
    // Frame rate above which a live stream counts as overflowing; negative
    // switches the watch off.
    int32_t maxFramesPerSecond = 100;
    // How long, in milliseconds, a receiver holds its video back after a
    // break that a change of transmitter would make, waiting for an RC
    // packet to say whose it is: the RC period of one second and a margin.
    // 0 or less never holds.
    int32_t identityHoldMs = 1500;
};

extern Settings settings;

} // namespace ite

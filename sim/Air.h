#pragma once
// What receivers hear: the signal at a tuning, the stream a capture there
// delivers, and where the RC packets they send go. A receiver asks its air on
// every tuning, statistics request and capture start, so an air may change
// while receivers use it. An air never calls into a receiver.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/StreamSource.h"

namespace ite::sim {

struct Signal {
    bool present = true;
    uint8_t quality = 100;
    uint8_t strength = 90;
    uint32_t secondIndicator = 0;
};

class Air {
public:
    virtual ~Air();

    // The signal a receiver tuned like this picks up; none when nothing is
    // on the air there. The tuner locks when a present signal is heard.
    virtual std::optional<Signal> signal(uint32_t frequencyKHz, uint16_t bandwidthKHz) const = 0;
    // The stream a capture on this tuning delivers from its start; null for
    // none.
    virtual std::unique_ptr<StreamSource> listen(uint32_t frequencyKHz, uint16_t bandwidthKHz) = 0;
    // An RC packet a receiver sent on this tuning; transmitters listen here.
    virtual void transmitRc(uint16_t rxId, uint32_t frequencyKHz, const std::vector<uint8_t>& packet);
};

} // namespace ite::sim

#pragma once
// The least a transmitter does on its return channel: it announces itself
// with the metadata stream message (code 0xF000, no body) and answers
// nothing, so receivers can find it by its id.

#include "sim/RcEngine.h"
#include "sim/RcFramer.h"

namespace ite::sim {

inline constexpr uint16_t kMetadataStreamCode = 0xF000;
// The receiver id of a message addressed to every receiver.
inline constexpr uint16_t kEveryReceiver = 0xFFFF;

class BeaconEngine final : public RcEngine {
public:
    explicit BeaconEngine(uint16_t transmitterId)
        : framer_(transmitterId)
    {
    }

    std::vector<RcFrame> receive(Transmitter&, uint16_t, const RcFrame&) override { return {}; }
    std::vector<RcFrame> unsolicited(Transmitter& transmitter) override;

private:
    RcFramer framer_;
};

} // namespace ite::sim

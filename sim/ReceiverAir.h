#pragma once
// One receiver's view of a shared Airspace, with broadcasts of its own that
// win on their frequencies.

#include <memory>

#include "sim/Air.h"
#include "sim/StaticAir.h"

namespace ite::sim {

class Airspace;

class ReceiverAir final : public Air {
public:
    ReceiverAir(std::shared_ptr<Airspace> airspace, uint16_t rxId, std::shared_ptr<StaticAir> own);

    std::optional<Signal> signal(uint32_t frequencyKHz, uint16_t bandwidthKHz) const override;
    std::unique_ptr<StreamSource> listen(uint32_t frequencyKHz, uint16_t bandwidthKHz) override;
    void transmitRc(uint16_t rxId, uint32_t frequencyKHz, const std::vector<uint8_t>& packet) override;

private:
    bool ownAt(uint32_t frequencyKHz, uint16_t bandwidthKHz) const;

    std::shared_ptr<Airspace> airspace_;
    uint16_t rxId_;
    std::shared_ptr<StaticAir> own_;
};

} // namespace ite::sim

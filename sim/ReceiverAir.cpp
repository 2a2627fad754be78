#include "sim/ReceiverAir.h"

#include "sim/Airspace.h"

namespace ite::sim {

ReceiverAir::ReceiverAir(std::shared_ptr<Airspace> airspace, uint16_t rxId, std::shared_ptr<StaticAir> own)
    : airspace_(std::move(airspace))
    , rxId_(rxId)
    , own_(std::move(own))
{
}

bool ReceiverAir::ownAt(uint32_t frequencyKHz, uint16_t bandwidthKHz) const
{
    return own_ && own_->signal(frequencyKHz, bandwidthKHz);
}

std::optional<Signal> ReceiverAir::signal(uint32_t frequencyKHz, uint16_t bandwidthKHz) const
{
    if (ownAt(frequencyKHz, bandwidthKHz))
        return own_->signal(frequencyKHz, bandwidthKHz);
    return airspace_->signal(rxId_, frequencyKHz, bandwidthKHz);
}

std::unique_ptr<StreamSource> ReceiverAir::listen(uint32_t frequencyKHz, uint16_t bandwidthKHz)
{
    if (ownAt(frequencyKHz, bandwidthKHz))
        return own_->listen(frequencyKHz, bandwidthKHz);
    return airspace_->listen(rxId_, frequencyKHz, bandwidthKHz);
}

// The receiver's id as the air knows it: the one the stick was plugged in
// with, whatever the packet says.
void ReceiverAir::transmitRc(uint16_t, uint32_t frequencyKHz, const std::vector<uint8_t>& packet)
{
    airspace_->transmitRc(rxId_, frequencyKHz, packet);
}

} // namespace ite::sim

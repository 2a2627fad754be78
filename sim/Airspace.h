#pragma once
// The air several receivers share: transmitters on the channel table, each
// heard by each receiver with its own link. Receivers see it through
// airFor(), an Air of their own.
//
// Two transmitters a receiver hears on one channel: see Overlap (Mixed by
// default). A capture also gets a transmitter that comes onto its channel
// while it runs. The RC packets a receiver sends reach the transmitters it
// hears there.

#include <memory>
#include <vector>

#include "platform/Mutex.h"
#include "sim/Air.h"
#include "sim/Overlap.h"
#include "sim/Pacing.h"
#include "sim/StaticAir.h"
#include "sim/Transmitter.h"

namespace ite::sim {

class Airspace : public std::enable_shared_from_this<Airspace> {
public:
    // One with the same id is taken off the air first.
    void add(std::shared_ptr<Transmitter> transmitter);
    void remove(uint16_t id);
    std::shared_ptr<Transmitter> transmitter(uint16_t id) const;
    std::vector<std::shared_ptr<Transmitter>> transmitters() const;

    // For the captures that start afterwards.
    void setPacing(Pacing pacing);
    Pacing pacing() const;
    void setOverlap(Overlap overlap);
    Overlap overlap() const;

    // Air's operations for receiver rxId.
    std::optional<Signal> signal(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz) const;
    std::unique_ptr<StreamSource> listen(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz);
    void transmitRc(uint16_t rxId, uint32_t frequencyKHz, const std::vector<uint8_t>& packet);

    // What receiver rxId hears: this air and, winning on their frequencies,
    // broadcasts of its own.
    std::shared_ptr<Air> airFor(uint16_t rxId, std::shared_ptr<StaticAir> own = nullptr);

private:
    struct Heard {
        std::shared_ptr<Transmitter> transmitter;
        Signal signal;
    };
    // Strongest first; only the strongest with Overlap::Strongest.
    std::vector<Heard> heard(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz) const;

    // Guards transmitters_, pacing_ and overlap_; never held while a
    // transmitter is asked.
    mutable Mutex mutex_;
    std::vector<std::shared_ptr<Transmitter>> transmitters_ GUARDED_BY(mutex_);
    Pacing pacing_ GUARDED_BY(mutex_) = Pacing::RealTime;
    Overlap overlap_ GUARDED_BY(mutex_) = Overlap::Mixed;
};

} // namespace ite::sim

/*
 * Works out what each receiver hears from one shared list of transmitters. Signal queries,
 * captures and outgoing RC packets all go through heard(), which takes a snapshot of the list
 * under the mutex, asks each transmitter with the mutex released and sorts the answers. A capture
 * keeps a callback that runs the same query again later, so it can pick up newcomers.
 */
#include "sim/Airspace.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "sim/ChannelTable.h"
#include "sim/ReceiverAir.h"
#include "sim/Reception.h"

namespace ite::sim {

void Airspace::add(std::shared_ptr<Transmitter> transmitter)
{
    MutexLocker lock(mutex_);
    // Erasing and adding under one lock means no reader sees two transmitters with the same id, or
    // a gap between the old and the new one.
    std::erase_if(transmitters_, [&](const auto& t) { return t->id() == transmitter->id(); });
    transmitters_.push_back(std::move(transmitter));
}

void Airspace::remove(uint16_t id)
{
    MutexLocker lock(mutex_);
    std::erase_if(transmitters_, [id](const auto& t) { return t->id() == id; });
}

std::shared_ptr<Transmitter> Airspace::transmitter(uint16_t id) const
{
    MutexLocker lock(mutex_);
    const auto it
        = std::find_if(transmitters_.begin(), transmitters_.end(), [id](const auto& t) { return t->id() == id; });
    return it == transmitters_.end() ? nullptr : *it;
}

std::vector<std::shared_ptr<Transmitter>> Airspace::transmitters() const
{
    MutexLocker lock(mutex_);
    return transmitters_;
}

void Airspace::setPacing(Pacing pacing)
{
    MutexLocker lock(mutex_);
    pacing_ = pacing;
}

Pacing Airspace::pacing() const
{
    MutexLocker lock(mutex_);
    return pacing_;
}

void Airspace::setOverlap(Overlap overlap)
{
    MutexLocker lock(mutex_);
    overlap_ = overlap;
}

Overlap Airspace::overlap() const
{
    MutexLocker lock(mutex_);
    return overlap_;
}

std::vector<Airspace::Heard> Airspace::heard(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz) const
{
    std::vector<Heard> result;
    // The loop runs over a copy whose shared pointers keep a transmitter alive even if remove()
    // drops it meanwhile.
    for (const auto& transmitter : transmitters()) {
        if (const auto signal = transmitter->signalFor(rxId, frequencyKHz, bandwidthKHz))
            result.push_back({ transmitter, *signal });
    }
    // Ties go to the lower id, which keeps the order repeatable: strengths 90 (id 7), 90 (id 3)
    // and 95 (id 9) come out as 9, 3, 7.
    std::sort(result.begin(), result.end(), [](const Heard& a, const Heard& b) {
        return a.signal.strength != b.signal.strength ? a.signal.strength > b.signal.strength
                                                      : a.transmitter->id() < b.transmitter->id();
    });
    if (overlap() == Overlap::Strongest && result.size() > 1)
        result.resize(1);
    return result;
}

std::optional<Signal> Airspace::signal(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz) const
{
    const auto found = heard(rxId, frequencyKHz, bandwidthKHz);
    if (found.empty())
        return std::nullopt;
    return found.front().signal;
}

std::unique_ptr<StreamSource> Airspace::listen(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz)
{
    const auto found = heard(rxId, frequencyKHz, bandwidthKHz);
    const Pacing mode = pacing();
    // All initial listeners get the same start time; one that joins later starts at the moment it
    // is found.
    const auto start = Clock::get().steadyNow();
    std::vector<std::unique_ptr<Listener>> listeners;
    for (const auto& h : found)
        listeners.push_back(std::make_unique<Listener>(h.transmitter, rxId, frequencyKHz, mode, start));
    // A transmitter that changes to this channel later joins the capture.
    auto arrivals = [weak = weak_from_this(), rxId, frequencyKHz, bandwidthKHz, mode](
                        const std::vector<uint16_t>& known) {
        std::vector<std::unique_ptr<Listener>> added;
        // The capture holds the airspace only weakly; once the airspace is gone, nobody new
        // arrives.
        const auto self = weak.lock();
        if (!self)
            return added;
        for (const auto& h : self->heard(rxId, frequencyKHz, bandwidthKHz)) {
            // Skipping known ids keeps a transmitter from joining twice. With Overlap::Strongest,
            // heard() yields one entry, so a newcomer joins only if it is the strongest.
            if (std::find(known.begin(), known.end(), h.transmitter->id()) == known.end())
                added.push_back(
                    std::make_unique<Listener>(h.transmitter, rxId, frequencyKHz, mode, Clock::get().steadyNow()));
        }
        return added;
    };
    // The pacing is fixed here for the whole capture, while the overlap is read again at each
    // search for arrivals.
    return std::make_unique<Reception>(std::move(listeners), mode, std::move(arrivals));
}

void Airspace::transmitRc(uint16_t rxId, uint32_t frequencyKHz, const std::vector<uint8_t>& packet)
{
    for (const auto& h : heard(rxId, frequencyKHz, channels::kBandwidthKHz))
        h.transmitter->receiveRc(rxId, packet);
}

std::shared_ptr<Air> Airspace::airFor(uint16_t rxId, std::shared_ptr<StaticAir> own)
{
    // shared_from_this() needs an Airspace already owned by a shared_ptr and throws
    // std::bad_weak_ptr otherwise.
    return std::make_shared<ReceiverAir>(shared_from_this(), rxId, std::move(own));
}

} // namespace ite::sim

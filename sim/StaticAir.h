#pragma once
// An air of fixed broadcasts: per frequency a signal, the bandwidth it is
// sent with and where its stream comes from. Tests and scenario files set it
// up; it does not change by itself.

#include <functional>
#include <map>

#include "platform/Mutex.h"
#include "sim/Air.h"

namespace ite::sim {

class StaticAir final : public Air {
public:
    using SourceFactory = std::function<std::unique_ptr<StreamSource>()>;

    struct Broadcast {
        Signal signal;
        uint16_t bandwidthKHz = 6000;
        // Makes the stream for each capture; empty for a signal that carries
        // no stream.
        SourceFactory source;
    };

    void put(uint32_t frequencyKHz, Broadcast broadcast);
    void remove(uint32_t frequencyKHz);

    std::optional<Signal> signal(uint32_t frequencyKHz, uint16_t bandwidthKHz) const override;
    std::unique_ptr<StreamSource> listen(uint32_t frequencyKHz, uint16_t bandwidthKHz) override;

    // Conveniences for the usual sources.
    static SourceFactory bytes(std::vector<uint8_t> bytes, bool loop = false);
    static SourceFactory file(std::string path, bool loop = false);

private:
    const Broadcast* find(uint32_t frequencyKHz, uint16_t bandwidthKHz) const REQUIRES(mutex_);

    // Guards broadcasts_: tests change the air while receivers tune.
    mutable Mutex mutex_;
    std::map<uint32_t, Broadcast> broadcasts_ GUARDED_BY(mutex_);
};

} // namespace ite::sim

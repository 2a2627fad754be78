#include "sim/StaticAir.h"

#include "platform/MutexLocker.h"
#include "sim/BytesSource.h"
#include "sim/FileSource.h"

namespace ite::sim {

void StaticAir::put(uint32_t frequencyKHz, Broadcast broadcast)
{
    MutexLocker lock(mutex_);
    broadcasts_[frequencyKHz] = std::move(broadcast);
}

void StaticAir::remove(uint32_t frequencyKHz)
{
    MutexLocker lock(mutex_);
    broadcasts_.erase(frequencyKHz);
}

// A broadcast is heard only on its own frequency and bandwidth: a tuner set
// to the wrong bandwidth does not lock.
const StaticAir::Broadcast* StaticAir::find(uint32_t frequencyKHz, uint16_t bandwidthKHz) const
{
    const auto it = broadcasts_.find(frequencyKHz);
    if (it == broadcasts_.end() || it->second.bandwidthKHz != bandwidthKHz)
        return nullptr;
    return &it->second;
}

std::optional<Signal> StaticAir::signal(uint32_t frequencyKHz, uint16_t bandwidthKHz) const
{
    MutexLocker lock(mutex_);
    const Broadcast* broadcast = find(frequencyKHz, bandwidthKHz);
    if (!broadcast)
        return std::nullopt;
    return broadcast->signal;
}

std::unique_ptr<StreamSource> StaticAir::listen(uint32_t frequencyKHz, uint16_t bandwidthKHz)
{
    MutexLocker lock(mutex_);
    const Broadcast* broadcast = find(frequencyKHz, bandwidthKHz);
    if (!broadcast || !broadcast->signal.present || !broadcast->source)
        return nullptr;
    return broadcast->source();
}

StaticAir::SourceFactory StaticAir::bytes(std::vector<uint8_t> bytes, bool loop)
{
    return [bytes = std::move(bytes), loop] { return std::make_unique<BytesSource>(bytes, loop); };
}

StaticAir::SourceFactory StaticAir::file(std::string path, bool loop)
{
    return [path = std::move(path), loop] { return std::make_unique<FileSource>(path, loop); };
}

} // namespace ite::sim

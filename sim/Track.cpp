#include "sim/Track.h"

#include <fstream>
#include <iterator>
#include <map>

#include "platform/MutexLocker.h"
#include "sim/PesReader.h"

namespace ite::sim {

namespace {

// Sources are shared by every transmitter that sends them and live as long
// as one of them does.
struct Cache {
    // Guards tracks.
    Mutex mutex;
    std::map<std::pair<std::string, uint16_t>, std::weak_ptr<const Track>> tracks GUARDED_BY(mutex);
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

} // namespace

Track::Track(std::vector<AccessUnit> units)
    : units_(std::move(units))
{
    if (units_.size() >= 2)
        frameDuration_ = units_.back().dts - units_[units_.size() - 2].dts;
    if (frameDuration_ <= 0)
        frameDuration_ = 3000;
    if (!units_.empty())
        duration_ = units_.back().dts - units_.front().dts + frameDuration_;
    for (const auto& unit : units_)
        bytes_ += unit.data.size();
}

Track Track::fromTransportStream(std::span<const uint8_t> stream, uint16_t pid)
{
    PesReader reader(pid);
    reader.feed(stream);
    return Track(reader.finish());
}

std::shared_ptr<const Track> Track::load(const std::string& path, uint16_t pid)
{
    auto& shared = cache();
    MutexLocker lock(shared.mutex);
    auto& slot = shared.tracks[{ path, pid }];
    if (auto track = slot.lock())
        return track;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return nullptr;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto track = std::make_shared<const Track>(fromTransportStream(bytes, pid));
    if (track->empty())
        return nullptr;
    slot = track;
    return track;
}

} // namespace ite::sim

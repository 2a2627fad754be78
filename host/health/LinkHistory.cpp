#include "host/health/LinkHistory.h"

#include <algorithm>
#include <limits>

namespace qvhost {

namespace {

constexpr int64_t kMinuteMs = 60'000;

template <typename T> void addSaturating(T& sum, uint64_t value)
{
    sum = static_cast<T>(std::min<uint64_t>(uint64_t { sum } + value, std::numeric_limits<T>::max()));
}

uint8_t percent(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 100));
}

} // namespace

void LinkHistory::add(const LinkSample& sample)
{
    if (sample.atMs < kMinuteMs)
        return;
    const auto minute = static_cast<uint32_t>(sample.atMs / kMinuteMs);
    Bucket& b = ring_[minute % kMinutes];
    if (b.minute != minute)
        b = Bucket { minute };
    addSaturating(b.frames, sample.frames);
    addSaturating(b.bytes, sample.bytes);
    addSaturating(b.dropMarks, sample.dropMarks);
    addSaturating(b.keyframes, sample.keyframes);
    addSaturating(b.samples, 1);
    if (sample.present.value_or(false))
        addSaturating(b.presentSamples, 1);
    if (!sample.strength || !sample.quality)
        return;
    const uint8_t strength = percent(*sample.strength);
    const uint8_t quality = percent(*sample.quality);
    if (b.signalSamples == 0) {
        b.strengthMin = b.strengthMax = strength;
        b.qualityMin = b.qualityMax = quality;
    }
    b.strengthMin = std::min(b.strengthMin, strength);
    b.strengthMax = std::max(b.strengthMax, strength);
    b.qualityMin = std::min(b.qualityMin, quality);
    b.qualityMax = std::max(b.qualityMax, quality);
    addSaturating(b.strengthSum, strength);
    addSaturating(b.qualitySum, quality);
    addSaturating(b.signalSamples, 1);
}

void LinkHistory::put(const Bucket& bucket)
{
    if (bucket.minute == 0)
        return;
    Bucket& slot = ring_[bucket.minute % kMinutes];
    if (bucket.minute >= slot.minute)
        slot = bucket;
}

std::vector<LinkHistory::Bucket> LinkHistory::range(int64_t fromMs, int64_t toMs) const
{
    std::vector<Bucket> list;
    if (toMs < fromMs || toMs < kMinuteMs)
        return list;
    const int64_t last = toMs / kMinuteMs;
    const int64_t first = std::max(fromMs / kMinuteMs, last - kMinutes + 1);
    for (int64_t minute = std::max<int64_t>(first, 1); minute <= last; ++minute) {
        const Bucket& b = ring_[static_cast<std::size_t>(minute % kMinutes)];
        if (b.minute == minute)
            list.push_back(b);
    }
    return list;
}

std::vector<LinkHistory::Bucket> LinkHistory::all() const
{
    std::vector<Bucket> list;
    for (const Bucket& b : ring_)
        if (b.minute != 0)
            list.push_back(b);
    std::sort(list.begin(), list.end(), [](const Bucket& a, const Bucket& b) { return a.minute < b.minute; });
    return list;
}

} // namespace qvhost

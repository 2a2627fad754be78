#include "host/soak/FrameTally.h"

#include <cmath>

#include "platform/MutexLocker.h"

namespace soak {

FrameTally::FrameTally(const FixtureFrames& fixture)
    : fixture_(fixture)
{
}

void FrameTally::frame(
    const uint8_t* data, std::size_t size, uint64_t timestampUs, bool afterGap, Clock::time_point now)
{
    const uint64_t h = FixtureFrames::hash(data, size);
    ite::MutexLocker lock(mutex_);
    ++figures_.delivered;
    if (afterGap)
        ++figures_.afterGap;
    if (!figures_.first) {
        figures_.first = now;
        figures_.firstTimestampUs = timestampUs;
    }
    figures_.last = now;

    const std::size_t loop = fixture_.size();
    const std::size_t expected = position_ ? (*position_ + 1) % loop : 0;
    const std::optional<std::size_t> found = fixture_.find(h, expected);
    if (!found) {
        ++figures_.unmatched;
        if (position_)
            position_ = expected;
        figures_.lastTimestampUs = timestampUs;
        return;
    }
    if (position_) {
        const auto skipped = static_cast<uint64_t>((*found + loop - expected) % loop);
        // A gap of a loop or more looks like a shorter one: the time stamps
        // say how many whole loops went by.
        const double airFrames
            = static_cast<double>(static_cast<int64_t>(timestampUs - figures_.lastTimestampUs)) / 1e6 * fixture_.rate();
        const double loops = std::round((airFrames - 1.0 - static_cast<double>(skipped)) / static_cast<double>(loop));
        figures_.lost += skipped + (loops > 0 ? static_cast<uint64_t>(loops) * loop : 0);
    }
    position_ = *found;
    figures_.lastTimestampUs = timestampUs;
}

FrameTally::Figures FrameTally::figures() const
{
    ite::MutexLocker lock(mutex_);
    return figures_;
}

} // namespace soak

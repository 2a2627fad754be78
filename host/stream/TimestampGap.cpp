#include "host/stream/TimestampGap.h"

#include <algorithm>

namespace qvhost {

int64_t TimestampGap::period() const
{
    int64_t smallest = 0;
    for (const int64_t step : steps_)
        if (step > 0 && (smallest == 0 || step < smallest))
            smallest = step;
    return smallest > 0 ? smallest : kDefaultPeriodUs;
}

bool TimestampGap::after(uint64_t timestamp)
{
    if (!started_) {
        started_ = true;
        previous_ = latest_ = timestamp;
        return false;
    }
    const bool hole = timestamp > latest_ && static_cast<int64_t>(timestamp - latest_) > kFrames * period();
    const int64_t step = static_cast<int64_t>(timestamp - previous_);
    // A hole says nothing of the period.
    steps_[nextStep_] = hole ? 0 : step;
    nextStep_ = (nextStep_ + 1) % steps_.size();
    previous_ = timestamp;
    // Far behind the latest, the timestamps start over from here.
    const bool back = timestamp<latest_&& static_cast<int64_t>(latest_ - timestamp)> kFrames * period();
    latest_ = back ? timestamp : std::max(latest_, timestamp);
    return hole;
}

void TimestampGap::reset()
{
    *this = TimestampGap();
}

} // namespace qvhost

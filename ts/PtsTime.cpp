#include "ts/PtsTime.h"

#include <chrono>

#include "platform/Clock.h"

namespace ite {

namespace {

constexpr int kPtsFrequency = 90000;

int64_t nowUs()
{
    const auto now = Clock::get().systemNow().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

} // namespace

PtsTime::PtsTime()
    : mapper_(kPtsFrequency, &syncData_, -1)
{
}

int64_t PtsTime::timestamp(uint32_t pts, uint32_t decodeLead)
{
    const int ticks = static_cast<int>(pts);
    const int64_t leadUs
        = decodeLead <= PtsToClockMapper::kMaxPtsStep ? static_cast<int64_t>(decodeLead) * 1000000 / kPtsFrequency : 0;
    const int64_t now = nowUs();
    int64_t t = mapper_.getTimestamp(ticks);
    const int64_t drift = t - leadUs - now;
    if (drift > maxDrift_ || drift < -maxDrift_) {
        mapper_.updateTimeMapping(ticks, nowUs() + leadUs);
        t = mapper_.getTimestamp(ticks);
    }
    return t;
}

} // namespace ite

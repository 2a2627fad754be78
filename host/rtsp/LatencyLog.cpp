#include "host/rtsp/LatencyLog.h"

#include <algorithm>

#include "platform/MutexLocker.h"

namespace qvhost {

void LatencyLog::add(std::chrono::steady_clock::duration latency)
{
    const double ms = std::chrono::duration<double, std::milli>(latency).count();
    ite::MutexLocker lock(mutex_);
    ++count_;
    if (samples_.size() < kCapacity) {
        samples_.push_back(ms);
        return;
    }
    samples_[next_] = ms;
    next_ = (next_ + 1) % kCapacity;
}

void LatencyLog::clear()
{
    ite::MutexLocker lock(mutex_);
    samples_.clear();
    next_ = 0;
    count_ = 0;
}

LatencyLog::Summary LatencyLog::summary() const
{
    std::vector<double> sorted;
    Summary result;
    {
        ite::MutexLocker lock(mutex_);
        sorted = samples_;
        result.count = count_;
    }
    if (sorted.empty())
        return result;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double share) { return sorted[static_cast<std::size_t>(share * double(sorted.size() - 1))]; };
    result.medianMs = at(0.5);
    result.p99Ms = at(0.99);
    return result;
}

} // namespace qvhost

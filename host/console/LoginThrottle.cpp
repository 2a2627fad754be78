#include "host/console/LoginThrottle.h"

#include <algorithm>

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// Records kept before the quiet ones are dropped.
constexpr std::size_t kMaxRecords = 4096;

} // namespace

LoginThrottle::LoginThrottle(Now now)
    : now_(std::move(now))
{
}

std::chrono::seconds LoginThrottle::wait(const std::string& address)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    const auto found = records_.find(address);
    if (found == records_.end() || found->second.until <= now)
        return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(found->second.until - now);
}

void LoginThrottle::failed(const std::string& address)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    if (records_.size() >= kMaxRecords)
        forgetOld(now);
    Record& record = records_[address];
    if (record.failures > 0 && now - record.last >= kForgetAfter)
        record = Record {};
    record.last = now;
    if (++record.failures <= kFreeFailures)
        return;
    const int doublings = std::min(record.failures - kFreeFailures - 1, 16);
    record.until = now + std::min<std::chrono::steady_clock::duration>(kFirstDelay * (1 << doublings), kLongestDelay);
}

void LoginThrottle::succeeded(const std::string& address)
{
    ite::MutexLocker lock(mutex_);
    records_.erase(address);
}

void LoginThrottle::forgetOld(std::chrono::steady_clock::time_point now)
{
    std::erase_if(records_, [&](const auto& entry) { return now - entry.second.last >= kForgetAfter; });
    // Still full: under a flood of addresses, the oldest go first.
    while (records_.size() >= kMaxRecords) {
        const auto oldest = std::min_element(records_.begin(), records_.end(),
            [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        records_.erase(oldest);
    }
}

} // namespace qvhost

#include "host/http/LoginThrottle.h"

#include <algorithm>

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// Records kept of each kind before the quiet ones are dropped.
constexpr std::size_t kMaxRecords = 4096;
// A user name longer than this counts by its beginning.
constexpr std::size_t kMaxUser = 128;

std::string userKey(const std::string& user)
{
    return user.substr(0, kMaxUser);
}

} // namespace

LoginThrottle::LoginThrottle(Now now)
    : now_(std::move(now))
{
}

const char* LoginThrottle::name(Door door)
{
    switch (door) {
    case Door::console:
        return "console";
    case Door::snapshot:
        return "snapshot";
    case Door::onvif:
        return "onvif";
    case Door::rtsp:
        return "rtsp";
    }
    return "console";
}

std::chrono::steady_clock::duration LoginThrottle::left(const Record& record, std::chrono::steady_clock::time_point now)
{
    return record.until > now ? record.until - now : std::chrono::steady_clock::duration::zero();
}

std::chrono::seconds LoginThrottle::wait(const std::string& address, const std::string& user)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    std::chrono::steady_clock::duration longest {};
    bool trusted = false;
    if (const auto found = addresses_.find(address); found != addresses_.end()) {
        longest = left(found->second, now);
        trusted = found->second.trusted;
    }
    if (!trusted) {
        if (const auto found = users_.find(userKey(user)); !user.empty() && found != users_.end())
            longest = std::max(longest, left(found->second, now));
        longest = std::max(longest, left(total_, now));
    }
    return std::chrono::ceil<std::chrono::seconds>(longest);
}

void LoginThrottle::fail(
    Record& record, std::chrono::steady_clock::time_point now, int free, std::chrono::steady_clock::duration longest)
{
    if (record.failures > 0 && now - record.last >= kForgetAfter)
        record = Record { 0, {}, {}, record.trusted };
    record.last = now;
    if (++record.failures <= free)
        return;
    // Typing mistakes keep an address trusted; guesses do not.
    record.trusted = false;
    const int doublings = std::min(record.failures - free - 1, 16);
    record.until = now + std::min<std::chrono::steady_clock::duration>(kFirstDelay * (1 << doublings), longest);
}

void LoginThrottle::failed(const std::string& address, const std::string& user, Door door)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    ++failures_[static_cast<std::size_t>(door)];
    if (addresses_.size() >= kMaxRecords)
        forgetOld(addresses_, now);
    fail(addresses_[address], now, kFreeFailures, kLongestDelay);
    if (!user.empty()) {
        if (users_.size() >= kMaxRecords)
            forgetOld(users_, now);
        fail(users_[userKey(user)], now, kFreeUserFailures, kLongestDelay);
    }
    fail(total_, now, kFreeTotalFailures, kLongestTotalDelay);
}

void LoginThrottle::succeeded(const std::string& address, const std::string& user)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    if (addresses_.size() >= kMaxRecords)
        forgetOld(addresses_, now);
    // Kept, with no failures, as an address that may go on whatever others
    // guess.
    addresses_[address] = Record { 0, {}, now, true };
    // The name's and the total count stand: a right password from one
    // address says nothing of the guesses from the others.
    (void)user;
}

std::uint64_t LoginThrottle::failures(Door door) const
{
    ite::MutexLocker lock(mutex_);
    return failures_[static_cast<std::size_t>(door)];
}

void LoginThrottle::forgetOld(std::map<std::string, Record>& records, std::chrono::steady_clock::time_point now)
{
    std::erase_if(records, [&](const auto& entry) { return now - entry.second.last >= kForgetAfter; });
    // Still full: under a flood of addresses, the oldest go first.
    while (records.size() >= kMaxRecords) {
        const auto oldest = std::min_element(
            records.begin(), records.end(), [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        records.erase(oldest);
    }
}

} // namespace qvhost

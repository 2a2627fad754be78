#include "host/onvif/ProbeReplyLimit.h"

#include <algorithm>

namespace qvhost {

ProbeReplyLimit::ProbeReplyLimit(std::vector<uint32_t> broadcasts)
    : broadcasts_(std::move(broadcasts))
    , all_ { kInAll.burst, {} }
{
}

bool ProbeReplyLimit::answerable(const sockaddr_in& source) const
{
    const uint32_t address = ntohl(source.sin_addr.s_addr);
    if (source.sin_family != AF_INET || source.sin_port == 0)
        return false;
    // 0.0.0.0 is this machine (a local client whose multicast route names
    // no source address): an answer to it stays here. The rest of 0.0.0.0/8
    // (this network), 224.0.0.0/4 (multicast) and 240.0.0.0/4 (reserved,
    // with 255.255.255.255) is no one host.
    if (address == 0)
        return true;
    if ((address >> 24) == 0 || (address >> 28) == 0xe || (address >> 28) == 0xf)
        return false;
    return std::find(broadcasts_.begin(), broadcasts_.end(), source.sin_addr.s_addr) == broadcasts_.end();
}

void ProbeReplyLimit::refill(Allowance& allowance, Rate rate, Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - allowance.at).count();
    if (seconds > 0)
        allowance.left = std::min(rate.burst, allowance.left + seconds * rate.perSecond);
    allowance.at = std::max(allowance.at, now);
}

void ProbeReplyLimit::forgetWhole(Clock::time_point now)
{
    for (auto i = sources_.begin(); i != sources_.end();) {
        refill(i->second, kPerSource, now);
        i = i->second.left >= kPerSource.burst ? sources_.erase(i) : std::next(i);
    }
    // All of them busy: forgetting them lets each probe again at once, the
    // allowance in all still holds.
    if (sources_.size() >= kMaxSources)
        sources_.clear();
}

bool ProbeReplyLimit::admit(const sockaddr_in& source, Clock::time_point now)
{
    if (!answerable(source))
        return false;
    if (!started_) {
        all_.at = now;
        started_ = true;
    }
    refill(all_, kInAll, now);
    auto found = sources_.find(source.sin_addr.s_addr);
    if (found == sources_.end()) {
        if (sources_.size() >= kMaxSources)
            forgetWhole(now);
        found = sources_.emplace(source.sin_addr.s_addr, Allowance { kPerSource.burst, now }).first;
    }
    Allowance& own = found->second;
    refill(own, kPerSource, now);
    if (own.left < 1 || all_.left < 1)
        return false;
    own.left -= 1;
    all_.left -= 1;
    return true;
}

} // namespace qvhost

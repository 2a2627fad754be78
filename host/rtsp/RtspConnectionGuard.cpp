#include "host/rtsp/RtspConnectionGuard.h"

#include <algorithm>

namespace qvhost {

std::size_t RtspConnectionGuard::totalFor(std::size_t configured, std::size_t descriptorLimit)
{
    constexpr std::size_t kFewest = 8;
    return std::min(configured, std::max(kFewest, descriptorLimit / 4));
}

RtspConnectionGuard::RtspConnectionGuard(Limits limits, Now now)
    : limits_(limits)
    , now_(std::move(now))
{
}

bool RtspConnectionGuard::admit(const void* connection, const std::string& address)
{
    if (connections_.size() >= limits_.total)
        return false;
    std::size_t& fromAddress = perAddress_[address];
    if (fromAddress >= limits_.perAddress)
        return false;
    ++fromAddress;
    connections_[connection] = { address, now_() + limits_.requestDeadline };
    return true;
}

void RtspConnectionGuard::answered(const void* connection)
{
    const auto found = connections_.find(connection);
    if (found != connections_.end())
        found->second.deadline = now_() + limits_.requestDeadline;
}

void RtspConnectionGuard::closed(const void* connection)
{
    const auto found = connections_.find(connection);
    if (found == connections_.end())
        return;
    const auto address = perAddress_.find(found->second.address);
    if (--address->second == 0)
        perAddress_.erase(address);
    connections_.erase(found);
}

std::vector<const void*> RtspConnectionGuard::expired(const std::function<bool(const void*)>& hasSession) const
{
    const Clock::time_point now = now_();
    std::vector<const void*> late;
    for (const auto& [connection, state] : connections_)
        if (state.deadline <= now && !hasSession(connection))
            late.push_back(connection);
    return late;
}

std::vector<const void*> RtspConnectionGuard::all() const
{
    std::vector<const void*> every;
    for (const auto& [connection, state] : connections_)
        every.push_back(connection);
    return every;
}

} // namespace qvhost

#include "host/onvif/RecordingSearches.h"

#include <algorithm>

#include "platform/MutexLocker.h"

namespace qvhost {

void RecordingSearches::expire(Clock::time_point now)
{
    std::erase_if(searches_, [&](const auto& entry) { return entry.second.expires <= now; });
}

std::string RecordingSearches::start(const std::string& camera, std::vector<std::string> results,
    std::chrono::milliseconds keepAlive, Clock::time_point now)
{
    keepAlive = keepAlive.count() <= 0 ? kMaxKeepAlive : std::min<std::chrono::milliseconds>(keepAlive, kMaxKeepAlive);
    ite::MutexLocker lock(mutex_);
    expire(now);
    if (searches_.size() >= kMaxSearches) {
        const auto oldest = std::min_element(searches_.begin(), searches_.end(),
            [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; });
        searches_.erase(oldest);
    }
    const std::string token = "search-" + std::to_string(++counter_);
    searches_[token] = Search { camera, std::move(results), 0, keepAlive, now + keepAlive };
    return token;
}

std::optional<RecordingSearches::Batch> RecordingSearches::take(
    const std::string& camera, const std::string& token, std::size_t max, Clock::time_point now)
{
    ite::MutexLocker lock(mutex_);
    expire(now);
    const auto found = searches_.find(token);
    if (found == searches_.end() || found->second.camera != camera)
        return std::nullopt;
    Search& s = found->second;
    s.expires = now + s.keepAlive;
    const std::size_t left = s.results.size() - s.next;
    const std::size_t n = max == 0 ? left : std::min(max, left);
    Batch batch;
    batch.results.assign(s.results.begin() + std::ptrdiff_t(s.next), s.results.begin() + std::ptrdiff_t(s.next + n));
    s.next += n;
    batch.completed = s.next == s.results.size();
    return batch;
}

bool RecordingSearches::end(const std::string& camera, const std::string& token, Clock::time_point now)
{
    ite::MutexLocker lock(mutex_);
    expire(now);
    const auto found = searches_.find(token);
    if (found == searches_.end() || found->second.camera != camera)
        return false;
    searches_.erase(found);
    return true;
}

} // namespace qvhost

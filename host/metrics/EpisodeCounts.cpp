#include "host/metrics/EpisodeCounts.h"

#include "platform/MutexLocker.h"

namespace qvhost {

const std::vector<std::string_view>& EpisodeCounts::kinds()
{
    static const std::vector<std::string_view> kinds { "offline", "signal_lost", "signal_weak", "lossy_link", "moved",
        "receiver_gone", "recording_paused", "settings_changed" };
    return kinds;
}

void EpisodeCounts::begun(const std::string& camera, const std::string& kind)
{
    ite::MutexLocker lock(mutex_);
    ++counts_[{ camera, kind }];
}

EpisodeCounts::Counts EpisodeCounts::counts() const
{
    ite::MutexLocker lock(mutex_);
    return counts_;
}

} // namespace qvhost

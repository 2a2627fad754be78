#pragma once
// How many episodes of each kind began per camera ("offline",
// "signal_weak", ...), counted as the host's link events begin; read by
// /metrics. Safe to use from any thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Mutex.h"

namespace qvhost {

class EpisodeCounts {
public:
    using Key = std::pair<std::string, std::string>; // camera, kind
    using Counts = std::map<Key, uint64_t>;

    // The kinds every known camera shows, at 0 until one begins, so that
    // the first episode already counts as an increase.
    static const std::vector<std::string_view>& kinds();

    // One episode of kind began on camera.
    void begun(const std::string& camera, const std::string& kind);
    Counts counts() const;

private:
    // Guards counts_.
    mutable ite::Mutex mutex_;
    Counts counts_ GUARDED_BY(mutex_);
};

} // namespace qvhost

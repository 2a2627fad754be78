#pragma once
// The gateway's own delay per frame, from the frame's delivery by the plug-in
// to its last RTP packet leaving the payloader: the most recent samples and
// their median and 99th percentile.

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/Mutex.h"

namespace qvhost {

class LatencyLog {
public:
    static constexpr std::size_t kCapacity = 100000;

    struct Summary {
        std::size_t count = 0; // samples taken since the start
        double medianMs = 0;
        double p99Ms = 0;
    };

    void add(std::chrono::steady_clock::duration latency);
    // Forgets the samples, to measure from here on.
    void clear();
    Summary summary() const;

private:
    mutable ite::Mutex mutex_; // guards samples_, next_ and count_
    std::vector<double> samples_ GUARDED_BY(mutex_); // milliseconds, a ring once full
    std::size_t next_ GUARDED_BY(mutex_) = 0;
    std::size_t count_ GUARDED_BY(mutex_) = 0;
};

} // namespace qvhost

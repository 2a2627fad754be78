#pragma once
// The process's resident memory sampled every 100 ms on a thread of its own,
// from the moment the first device read delivered bytes (the first frame's
// packets) until stopped: the footprint over a baseline and the growth since
// that first moment, at every sample; beside it the heap's bytes in use.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class ResidentSampler {
public:
    // baseline: the resident bytes before the plug-in (or its stand-in)
    // started.
    explicit ResidentSampler(long baseline);
    ~ResidentSampler();
    ResidentSampler(const ResidentSampler&) = delete;
    ResidentSampler& operator=(const ResidentSampler&) = delete;

    // Ends the sampling; the samples stay.
    void stop();
    // Resident bytes at each sample since the first delivery, 100 ms apart.
    std::vector<long> samples() const;
    // The heap's bytes in use (allocated and not freed) at each sample.
    std::vector<long> heapSamples() const;
    long baseline() const { return baseline_; }

    static constexpr std::chrono::milliseconds kPeriod { 100 };

private:
    void run();

    const long baseline_;
    std::atomic<bool> done_ { false };
    // Guards samples_ and heap_.
    mutable std::mutex mutex_;
    std::vector<long> samples_;
    std::vector<long> heap_;
    std::thread thread_;
};

} // namespace bench

#include "bench/ResidentSampler.h"

#include <malloc.h>

#include "bench/DeviceReadProbe.h"
#include "bench/ThreadCpu.h"

namespace bench {

ResidentSampler::ResidentSampler(long baseline)
    : baseline_(baseline)
{
    thread_ = std::thread([this] { run(); });
}

ResidentSampler::~ResidentSampler()
{
    stop();
}

void ResidentSampler::stop()
{
    done_.store(true);
    if (thread_.joinable())
        thread_.join();
}

std::vector<long> ResidentSampler::samples() const
{
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<long> ResidentSampler::heapSamples() const
{
    std::lock_guard lock(mutex_);
    return heap_;
}

void ResidentSampler::run()
{
    while (!done_.load() && probe::bytesRead() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto next = std::chrono::steady_clock::now();
    while (!done_.load()) {
        const long resident = residentBytes();
        const struct mallinfo2 heap = mallinfo2();
        {
            std::lock_guard lock(mutex_);
            samples_.push_back(resident);
            heap_.push_back(static_cast<long>(heap.uordblks + heap.hblkhd));
        }
        next += kPeriod;
        std::this_thread::sleep_until(next);
    }
}

} // namespace bench

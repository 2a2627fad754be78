#include "bench/MinimalIngest.h"

#include <chrono>
#include <vector>

#include "driver/DtvApi.h"
#include "sim/ChannelTable.h"
#include "ts/DeviceBuffer.h"

namespace bench {

using namespace std::chrono_literals;

MinimalIngest::MinimalIngest(int receivers)
{
    for (int i = 0; i < receivers; ++i)
        threads_.emplace_back([this, i] { run(i); });
}

MinimalIngest::~MinimalIngest()
{
    done_.store(true);
    for (auto& thread : threads_)
        thread.join();
}

void MinimalIngest::run(int receiver)
{
    const int handle = DTV_DeviceOpen(ite::kDtvTypeIt930x, static_cast<unsigned int>(receiver));
    if (handle < 0)
        return;
    const auto channel = receiver % 16;
    int locked = 0;
    if (DTV_AcquireChannel(handle, ite::sim::channels::frequencyKHz(channel), ite::sim::channels::kBandwidthKHz)
        == ite::kDtvSuccess) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!done_.load() && std::chrono::steady_clock::now() < giveUp
            && (DTV_IsLocked(handle, &locked) != ite::kDtvSuccess || !locked))
            std::this_thread::sleep_for(10ms);
    }
    if (locked && DTV_StartCapture(handle) == ite::kDtvSuccess) {
        capturing_.fetch_add(1);
        std::vector<char> chunk(ite::DeviceBuffer::kReadSize);
        while (!done_.load()) {
            if (DTV_GetData(handle, static_cast<int>(chunk.size()), chunk.data()) <= 0)
                std::this_thread::sleep_for(10ms);
        }
        DTV_StopCapture(handle);
    }
    DTV_DeviceClose(handle);
}

} // namespace bench

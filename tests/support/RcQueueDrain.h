#pragma once
// A thread that takes replies off a receiver's RC queue as a host's stream
// reader does between frames, so a test's commands are answered without
// waiting for the watchdog's next look. Each round asks which receiver to
// drain: a camera may move to another one.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "receiver/RxDevice.h"

namespace ite::test {

class RcQueueDrain {
public:
    explicit RcQueueDrain(std::function<std::shared_ptr<RxDevice>()> receiver)
        : thread_([this, receiver = std::move(receiver)] {
            while (!stop_.load()) {
                if (const std::shared_ptr<RxDevice> rx = receiver())
                    rx->processRcQueue();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        })
    {
    }
    ~RcQueueDrain() { stop(); }
    RcQueueDrain(const RcQueueDrain&) = delete;
    RcQueueDrain& operator=(const RcQueueDrain&) = delete;

    void stop()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> stop_ { false };
    std::thread thread_;
};

} // namespace ite::test

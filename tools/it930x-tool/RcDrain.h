#pragma once
// Drains a receiver's RC queue into its transmitter object on a thread of
// its own, as a host's stream reader does, so that replies are parsed while
// the tool's thread waits in a send.

#include <atomic>
#include <thread>

namespace ite {
class RxDevice;
}

namespace ite::tool {

class RcDrain {
public:
    explicit RcDrain(RxDevice& device);
    // Stops and joins the thread.
    ~RcDrain();
    RcDrain(const RcDrain&) = delete;
    RcDrain& operator=(const RcDrain&) = delete;

private:
    void run();

    RxDevice& device_;
    std::atomic<bool> stop_ { false };
    std::thread thread_;
};

} // namespace ite::tool

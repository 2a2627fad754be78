#pragma once
// A receiver's watchdog: the thread that opens the device, then every 3 s
// makes sure the receiver either streams from a transmitter that is still
// good or searches for one; it notices a stalled stream, a dead reader and a
// lost device, and opens a lost device again.
//
// The receiver owns it and joins its thread before anything else goes. It
// owns no mutex: the search it runs holds the receiver mutex, the identity
// check the RC mutex, each for its own time, one after the other.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/Thread.h"

namespace ite {

class RxDevice;
struct RxDeviceState;
class TxDevice;

class RxWatchDog {
public:
    explicit RxWatchDog(RxDevice& rx, RxDeviceState& state);
    // The owner stops and joins the thread first.
    ~RxWatchDog() = default;

    RxWatchDog(const RxWatchDog&) = delete;
    RxWatchDog& operator=(const RxWatchDog&) = delete;

    // Runs the loop on a new thread; only while none runs. A watchdog stopped
    // earlier may be started again this way. A thread that cannot be started
    // is reported, and leaves the receiver as a device that failed to open.
    void start();
    // Sets the stop flag and waits for the thread to end.
    void stop();
    // Asks the loop and any channel search to end at their next check.
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }
    // From the device's opening to the end of the loop.
    bool running() const { return running_.load(); }

    // Whether the reader has delivered nothing for the stall limit since
    // streaming started. On the thread that started it.
    bool stalled() const;
    // Streaming has just started: the stall watch counts from now.
    void restartStallWatch();

    // Sleeps on the process clock, in steps of the stop check period, and
    // ends early once the receiver is being stopped or its reader has heard
    // another transmitter than the one it streams from, or once done() holds.
    void pauseUntil(std::chrono::nanoseconds duration, const std::function<bool()>& done);

private:
    // The body of the thread, and one cycle of it; true when the next cycle
    // follows at once.
    void run();
    bool cycle();
    // The pause between two cycles.
    void rest();
    // Whether the start-up exchange with tx ended because the transmitter
    // was lost (a weak signal, a stall), for the next cycle to act on at
    // once.
    bool lostMeanwhile(const std::shared_ptr<TxDevice>& tx) const;
    void pause(std::chrono::nanoseconds duration) { pauseUntil(duration, {}); }
    // Since the reader last delivered, or streaming started if later.
    std::chrono::steady_clock::duration quietFor() const;
    // Says so, lets the transmitter go and closes the device, which the
    // loop opens again as soon as it can.
    void dropDevice();
    // A search, and the start-up exchange when it found a transmitter; true
    // when the transmitter was lost meanwhile.
    bool searchAndConfigure();

    RxDevice& rx_;
    RxDeviceState& state_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> running_ { false };
    // From start() until the thread's last step.
    std::atomic<bool> threadLive_ { false };
    qv::utils::thread thread_;
    // When streaming last started. Watchdog thread only.
    std::chrono::steady_clock::time_point streamingSince_ {};
};

} // namespace ite

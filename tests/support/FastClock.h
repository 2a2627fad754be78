#pragma once
// A clock that runs a fixed number of times faster than real time, for tests
// with real threads: every wait and every measured interval shrinks alike,
// so a 3 s watchdog period passes in a few real milliseconds while threads
// still interleave as they would. Installs itself for its lifetime.
//
// Its time is counted by a thread of its own that looks every millisecond
// and counts at most kMaxStep of real time per look: when a loaded machine
// holds the threads back, it holds that one back too and the clock slows
// with them, instead of running through a timeout while the thread that
// should have met it waits for a processor.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace ite::test {

class FastClock final : public Clock {
public:
    explicit FastClock(int factor)
        : factor_(factor)
    {
        ticker_ = std::thread([this] { tick(); });
        Clock::set(this);
    }
    ~FastClock() override
    {
        Clock::set(nullptr);
        stop_.store(true);
        ticker_.join();
    }
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

    std::chrono::system_clock::time_point systemNow() override
    {
        return std::chrono::system_clock::time_point(
            kStart + elapsed() + std::chrono::nanoseconds(systemShift_.load()));
    }
    std::chrono::steady_clock::time_point steadyNow() override
    {
        return std::chrono::steady_clock::time_point(kStart + elapsed());
    }
    // Until this clock has moved on by duration, however slowly it runs.
    void sleepFor(std::chrono::nanoseconds duration) override
    {
        const std::chrono::nanoseconds until = elapsed() + duration;
        for (std::chrono::nanoseconds left = duration; left.count() > 0; left = until - elapsed())
            std::this_thread::sleep_for(left / factor_ + std::chrono::microseconds(10));
    }

    // Moves the system clock alone, as a time step by an administrator or a
    // time server does; the monotonic clock runs on undisturbed.
    void shiftSystemClock(std::chrono::nanoseconds shift) { systemShift_ += shift.count(); }

private:
    // 2026-01-01T00:00:00Z, as the manual clock.
    static constexpr std::chrono::nanoseconds kStart { 1767225600LL * 1000000000LL };
    static constexpr std::chrono::milliseconds kTick { 1 };
    // Twice the tick: a late look still counts, a stalled one does not.
    static constexpr std::chrono::milliseconds kMaxStep { 2 };

    // Real time counted so far, times the factor.
    std::chrono::nanoseconds elapsed()
    {
        std::lock_guard lock(mutex_);
        const auto sinceTick
            = std::min<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - lastTick_, kMaxStep);
        return (counted_ + sinceTick) * factor_;
    }
    void tick()
    {
        while (!stop_.load()) {
            std::this_thread::sleep_for(kTick);
            std::lock_guard lock(mutex_);
            const auto now = std::chrono::steady_clock::now();
            counted_ += std::min<std::chrono::nanoseconds>(now - lastTick_, kMaxStep);
            lastTick_ = now;
        }
    }

    const int factor_;
    std::atomic<long long> systemShift_ { 0 };
    // Guards counted_ and lastTick_: the ticker moves them, every reader of
    // the clock reads them.
    std::mutex mutex_;
    std::chrono::nanoseconds counted_ { 0 };
    std::chrono::steady_clock::time_point lastTick_ = std::chrono::steady_clock::now();
    std::atomic<bool> stop_ { false };
    std::thread ticker_;
};

} // namespace ite::test

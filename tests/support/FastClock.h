#pragma once
// A clock that runs a fixed number of times faster than real time, for tests
// with real threads: every wait and every measured interval shrinks alike,
// so a 3 s watchdog period passes in a few real milliseconds while threads
// still interleave as they would. Installs itself for its lifetime.

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace ite::test {

class FastClock final : public Clock {
public:
    explicit FastClock(int factor)
        : factor_(factor)
    {
        Clock::set(this);
    }
    ~FastClock() override { Clock::set(nullptr); }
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
    void sleepFor(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration / factor_); }

    int factor() const { return factor_; }
    // Moves the system clock alone, as a time step by an administrator or a
    // time server does; the monotonic clock runs on undisturbed.
    void shiftSystemClock(std::chrono::nanoseconds shift) { systemShift_ += shift.count(); }

private:
    // 2026-01-01T00:00:00Z, as the manual clock.
    static constexpr std::chrono::nanoseconds kStart { 1767225600LL * 1000000000LL };

    std::chrono::nanoseconds elapsed() const { return (std::chrono::steady_clock::now() - realStart_) * factor_; }

    const int factor_;
    const std::chrono::steady_clock::time_point realStart_ = std::chrono::steady_clock::now();
    std::atomic<long long> systemShift_ { 0 };
};

} // namespace ite::test

#pragma once
// A clock that only moves when the test moves it; installs itself for its
// lifetime.

#include <atomic>
#include <chrono>

#include "platform/Clock.h"

namespace ite::test {

class ManualClock final : public Clock {
public:
    ManualClock() { Clock::set(this); }
    ~ManualClock() override { Clock::set(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::chrono::system_clock::time_point systemNow() override
    {
        return std::chrono::system_clock::time_point(std::chrono::nanoseconds(now_.load()));
    }
    std::chrono::steady_clock::time_point steadyNow() override
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now_.load()));
    }
    // Sleeping advances time instantly.
    void sleepFor(std::chrono::nanoseconds duration) override { advance(duration); }

    void advance(std::chrono::nanoseconds duration) { now_ += duration.count(); }

private:
    // An arbitrary, recognisable start: 2026-01-01T00:00:00Z.
    std::atomic<long long> now_ { 1767225600LL * 1000000000LL };
};

} // namespace ite::test

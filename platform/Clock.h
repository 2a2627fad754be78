#pragma once
// The one clock every time-dependent rule reads (rescan interval, request
// expiry, watchdog periods), so that tests can replace it.

#include <chrono>

namespace ite {

class Clock {
public:
    virtual ~Clock() = default;

    virtual std::chrono::system_clock::time_point systemNow() = 0;
    virtual std::chrono::steady_clock::time_point steadyNow() = 0;
    virtual void sleepFor(std::chrono::nanoseconds duration) = 0;

    // The process clock: the real one unless a test installed another.
    static Clock& get() noexcept;
    // Installs a replacement; null restores the real clock. The caller keeps
    // ownership and must outlive every reader.
    static void set(Clock* clock) noexcept;
};

} // namespace ite

#include "platform/Clock.h"

#include <atomic>
#include <thread>

namespace ite {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point systemNow() override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point steadyNow() override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

SystemClock systemClock;
std::atomic<Clock*> current { &systemClock };

} // namespace

Clock& Clock::get() noexcept
{
    return *current.load(std::memory_order_acquire);
}

void Clock::set(Clock* clock) noexcept
{
    current.store(clock ? clock : &systemClock, std::memory_order_release);
}

} // namespace ite

#pragma once
// Waits for a condition that another thread or process makes true, looking
// again and again in real time until a generous deadline: a test that passes
// goes on as soon as the condition holds, one that fails ends instead of
// hanging.

#include <chrono>
#include <thread>

namespace ite::test {

// Long enough for a loaded machine running the sanitizer builds.
inline constexpr std::chrono::seconds kEventually { 20 };

// A look that costs (a request to a server) may come less often.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = kEventually,
    std::chrono::milliseconds every = std::chrono::milliseconds(1))
{
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace ite::test

/*
 * Checks that a ManualClock takes the process clock's place while it lives, moving by exactly what
 * is slept or advanced, and gives the real one back when destroyed.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/support/ManualClock.h"

namespace {

using namespace std::chrono_literals;

TEST(Clock, ManualClockReplacesAndRestoresTheProcessClock)
{
    const auto realBefore = std::chrono::system_clock::now();
    {
        ite::test::ManualClock manual;
        const auto t0 = ite::Clock::get().systemNow();
        ite::Clock::get().sleepFor(4s);
        EXPECT_EQ(ite::Clock::get().systemNow() - t0, 4s);
        manual.advance(1ms);
        // Both clocks share one count here: 4 s slept plus 1 ms advanced is 4001 ms.
        EXPECT_EQ(ite::Clock::get().steadyNow().time_since_epoch() - t0.time_since_epoch(), 4001ms);
    }
    EXPECT_GE(ite::Clock::get().systemNow(), realBefore);
}

} // namespace

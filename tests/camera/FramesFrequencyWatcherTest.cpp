// The frame-rate watch: windows of a second on the monotonic clock, the rate
// it reports, and the overflow it never forgets.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "camera/FramesFrequencyWatcher.h"
#include "tests/support/ManualClock.h"
#include "tests/support/StdoutCapture.h"

namespace {

using namespace std::chrono_literals;
using ite::aux::FramesFrequencyWatcher;

struct Case {
    const char* name;
    int limit;
    int framesPerSecond;
    int frames;
    // Everything printed, and the overflow after the last frame.
    std::string lines;
    bool overflow;
};

// The first window counts its opening frame: 150 a second give 151 in the
// first second, and 100 a second count 101 there but 100 in the next.
TEST(FramesFrequencyWatcher, ReportsTheRateOfEachFullSecondAboveTheLimit)
{
    const Case cases[] = {
        { "first second not yet over", 100, 150, 150, "", false },
        { "150 a second", 100, 150, 152, "REZ930_WARNING: Frames per second overflow detected: 151\n", true },
        { "99 a second, two windows", 100, 99, 201, "", false },
        { "100 a second: only the first window is over", 100, 100, 201,
            "REZ930_WARNING: Frames per second overflow detected: 101\n", true },
        { "limit 0", 0, 5, 6, "REZ930_WARNING: Frames per second overflow detected: 6\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ite::test::ManualClock clock;
        ite::test::StdoutCapture out;
        FramesFrequencyWatcher watcher(c.limit);
        const auto period = std::chrono::nanoseconds(1s) / c.framesPerSecond;
        for (int i = 0; i < c.frames; ++i) {
            watcher.gotFrame();
            clock.advance(period);
        }
        out.stop();
        EXPECT_EQ(out.text(), c.lines);
        EXPECT_EQ(watcher.isOverflow(), c.overflow);
    }
}

TEST(FramesFrequencyWatcher, KeepsTheOverflowThroughSlowerSeconds)
{
    ite::test::ManualClock clock;
    ite::test::StdoutCapture out;
    FramesFrequencyWatcher watcher(10);
    for (int i = 0; i < 21; ++i) {
        watcher.gotFrame();
        clock.advance(50ms);
    }
    ASSERT_TRUE(watcher.isOverflow());
    for (int i = 0; i < 10; ++i) {
        watcher.gotFrame();
        clock.advance(1s);
    }
    EXPECT_TRUE(watcher.isOverflow());
    out.stop();
    EXPECT_EQ(out.count("overflow detected"), 1u);
}

} // namespace

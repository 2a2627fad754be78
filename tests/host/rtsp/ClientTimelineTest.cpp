// The presentation times of one client: a squeezed replay, then the
// plug-in's timestamps, never ahead of the pipeline's clock.

#include <algorithm>

#include <gtest/gtest.h>

#include "host/rtsp/ClientTimeline.h"

namespace qvhost {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr uint64_t kEpoch = 1'700'000'000'000'000; // µs

SharedFrame at(uint64_t microseconds)
{
    SharedFrame frame;
    frame.timestamp = kEpoch + microseconds;
    return frame;
}

TEST(ClientTimeline, ReplaysTheGroupAtOnceInItsOrderJustBehindTheClock)
{
    ClientTimeline timeline;
    // Decode order with B-frames: I0 P3 B1 B2, 40 ms apart when shown.
    const std::vector<SharedFrame> group = { at(0), at(120000), at(40000), at(80000) };
    const int64_t now = 10'000 * kMs;
    const std::vector<int64_t> times = timeline.replay(group, now);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], now - ClientTimeline::kMargin);
    EXPECT_LT(times[0], times[2]);
    EXPECT_LT(times[2], times[3]);
    EXPECT_LT(times[3], times[1]);
    EXPECT_LE(times[1] - times[0], kMs) << "the replay must not hold the live picture back";

    // Live frames go on from the newest replayed one at their own pace.
    EXPECT_EQ(timeline.live(at(240000), now + 40 * kMs), times[1] + 120 * kMs);
    EXPECT_EQ(timeline.live(at(160000), now + 80 * kMs), times[1] + 40 * kMs);
}

TEST(ClientTimeline, StartsAgainFromTheClockWhenTimestampsLeaveIt)
{
    struct Case {
        const char* what;
        uint64_t next; // µs after the first frame
        int64_t nextNow; // ns after the first frame's clock
        bool restarts;
    };
    const Case cases[] = {
        { "steady", 40000, 40 * kMs, false },
        { "delivered late", 40000, 400 * kMs, false },
        { "a pause shows in both", 9'000'000, 9'000 * kMs, false },
        { "would wait for the clock", 900'000, 40 * kMs, true },
        { "jumped back", 0, 3'000 * kMs, true },
        { "fell far behind", 40000, 3'000 * kMs, true },
    };
    for (const Case& c : cases) {
        ClientTimeline timeline;
        const int64_t now = 60'000 * kMs;
        const int64_t first = timeline.live(at(0), now);
        EXPECT_EQ(first, now - ClientTimeline::kMargin) << c.what;
        const int64_t next = timeline.live(at(c.next), now + c.nextNow);
        if (c.restarts)
            EXPECT_EQ(next, now + c.nextNow - ClientTimeline::kMargin) << c.what;
        else
            EXPECT_EQ(next, first + static_cast<int64_t>(c.next) * 1000) << c.what;
        EXPECT_LE(next, now + c.nextNow) << c.what;
    }
}

TEST(ClientTimeline, NeverGoesBelowZeroBeforeTheClockRuns)
{
    ClientTimeline timeline;
    EXPECT_EQ(timeline.replay({ at(0), at(40000) }, 0), (std::vector<int64_t> { 0, 40000 }));
    EXPECT_EQ(timeline.live(at(20000), 0), 0) << "a B-frame shown before the anchor";
}

} // namespace
} // namespace qvhost

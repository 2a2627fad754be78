#include "host/live/LiveTimeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvhost {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t R = LiveTimeline::kReorder;

struct Case {
    std::string name;
    std::vector<uint64_t> timestamps; // microseconds, in decode order
    std::vector<int64_t> pts; // expected, nanoseconds
    std::vector<bool> newLines;
};

// Timestamps 40 ms apart from t0, in the order given (frame indexes).
std::vector<uint64_t> frames(std::initializer_list<int> order, uint64_t t0 = 1'700'000'000'000'000)
{
    std::vector<uint64_t> out;
    for (const int i : order)
        out.push_back(t0 + static_cast<uint64_t>(i) * 40'000);
    return out;
}

TEST(LiveTimelineTest, PresentationTimesFollowTheStreamAndDecodeTimesStayUnderThem)
{
    const std::vector<Case> cases = {
        { "steady, no B-frames", frames({ 0, 1, 2, 3 }), { R, R + 40 * kMs, R + 80 * kMs, R + 120 * kMs },
            { true, false, false, false } },
        { "B-frames as the fixture has them", frames({ 0, 3, 1, 2, 6, 4, 5 }),
            { R, R + 120 * kMs, R + 40 * kMs, R + 80 * kMs, R + 240 * kMs, R + 160 * kMs, R + 200 * kMs },
            { true, false, false, false, false, false, false } },
        // A reloaded receiver: 10 s of nothing, then the line goes on one
        // frame after the latest.
        { "a jump forward", { 1'000'000, 1'040'000, 11'040'000, 11'080'000 },
            { R, R + 40 * kMs, R + 80 * kMs, R + 120 * kMs }, { true, false, true, false } },
        { "a jump back", { 50'000'000, 50'040'000, 10'000'000, 10'040'000 },
            { R, R + 40 * kMs, R + 80 * kMs, R + 120 * kMs }, { true, false, true, false } },
        // Lost frames leave a hole in the presentation times, not a new line.
        { "frames lost", frames({ 0, 1, 30, 31 }), { R, R + 40 * kMs, R + 1200 * kMs, R + 1240 * kMs },
            { true, false, false, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveTimeline timeline;
        int64_t lastDts = -1;
        for (std::size_t i = 0; i < c.timestamps.size(); ++i) {
            const LiveTimeline::Times t = timeline.place(c.timestamps[i]);
            EXPECT_EQ(t.pts, c.pts[i]) << "frame " << i;
            EXPECT_EQ(t.newLine, c.newLines[i]) << "frame " << i;
            EXPECT_GT(t.dts, lastDts) << "frame " << i << ": decode times must rise";
            EXPECT_LE(t.dts, t.pts) << "frame " << i << ": decoded after it is shown";
            lastDts = t.dts;
        }
    }
}

TEST(LiveTimelineTest, EveryFrameLastsAFramePeriodInDecodeTime)
{
    // The muxer takes a sample's duration from the next decode time: B-frames
    // must not make samples of no length once the timestamps have shown the
    // frame period (the smallest step, here by the fourth frame).
    LiveTimeline timeline;
    std::vector<int64_t> dts;
    const auto order = frames({ 0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 12, 10, 11 });
    for (const uint64_t timestamp : order)
        dts.push_back(timeline.place(timestamp).dts);
    for (std::size_t i = 4; i < dts.size(); ++i)
        EXPECT_EQ(dts[i] - dts[i - 1], 40 * kMs) << "frame " << i;
}

} // namespace
} // namespace qvhost

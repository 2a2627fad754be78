// Decode times derived from presentation times in decode order: strictly
// increasing, never after the presentation time, and spaced as the camera's
// frames are, across batches whose reorder depth differs.

#include <gtest/gtest.h>

#include <vector>

#include "host/record/DecodeTimeline.h"

namespace {

using qvhost::DecodeTimeline;
using Batches = std::vector<std::vector<int64_t>>;

struct Case {
    const char* name;
    Batches batches;
};

void expectSound(const Batches& batches, bool evenlySpaced)
{
    DecodeTimeline timeline;
    std::vector<DecodeTimeline::Times> all;
    std::vector<int64_t> given;
    for (const auto& batch : batches) {
        const auto times = timeline.assign(batch);
        ASSERT_EQ(times.size(), batch.size());
        all.insert(all.end(), times.begin(), times.end());
        given.insert(given.end(), batch.begin(), batch.end());
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(all[i].presentation, given[i]);
        EXPECT_LE(all[i].decode, all[i].presentation);
        if (i == 0)
            continue;
        EXPECT_GT(all[i].decode, all[i - 1].decode);
        if (evenlySpaced) {
            EXPECT_EQ(all[i].decode - all[i - 1].decode, 40);
        }
    }
}

TEST(DecodeTimeline, DecodeTimesIncreaseAndPrecedeEveryPicture)
{
    const Case cases[] = {
        { "no B-frames", { { 0, 40, 80, 120 }, { 160, 200, 240 } } },
        { "IBBP", { { 0, 120, 40, 80, 240, 160, 200 }, { 280, 400, 320, 360 } } },
        // The demo fixture's order: the second group reorders deeper than
        // the first, the third less.
        { "deepening reorder",
            { { 0, 40, 120, 80, 160 }, { 200, 360, 280, 240, 320, 480, 400, 440 }, { 520, 560, 600 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSound(c.batches, false);
    }
}

TEST(DecodeTimeline, AFirstBatchThatHoldsTheDeepestReorderKeepsTheFrameSpacing)
{
    expectSound({ { 0, 160, 80, 40, 120, 280, 200, 240 }, { 320, 400, 360 } }, true);
}

TEST(DecodeTimeline, RepeatedTimestampsStillGiveIncreasingDecodeTimes)
{
    DecodeTimeline timeline;
    const auto times = timeline.assign({ 100, 100, 100 });
    ASSERT_EQ(times.size(), 3u);
    EXPECT_LT(times[0].decode, times[1].decode);
    EXPECT_LT(times[1].decode, times[2].decode);
    for (const auto& t : times)
        EXPECT_LE(t.decode, t.presentation);
}

} // namespace

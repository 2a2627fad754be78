// A camera's day of minute buckets: figures summed and bounded per minute,
// a fixed ring that forgets what is older than a day.

#include <gtest/gtest.h>

#include "host/health/LinkHistory.h"

namespace {

using qvhost::LinkHistory;
using qvhost::LinkSample;

constexpr int64_t kMinute = 60'000;
constexpr int64_t kT0 = 28'000'000 * kMinute; // on a minute

LinkSample sample(int64_t at, std::optional<int> strength, std::optional<int> quality, uint32_t frames = 25)
{
    LinkSample s;
    s.atMs = at;
    s.present = strength.has_value();
    s.strength = strength;
    s.quality = quality;
    s.frames = frames;
    s.bytes = 1000;
    s.dropMarks = 1;
    s.keyframes = 1;
    return s;
}

TEST(LinkHistory, KeepsMinimumMeanAndMaximumAndSumsPerMinute)
{
    LinkHistory h;
    h.add(sample(kT0, 90, 100));
    h.add(sample(kT0 + 10'000, 40, 70));
    h.add(sample(kT0 + 20'000, std::nullopt, std::nullopt, 0)); // unbound: counts, no signal
    h.add(sample(kT0 + kMinute, 80, 90));
    const auto buckets = h.range(kT0, kT0 + kMinute);
    ASSERT_EQ(buckets.size(), 2u);
    const LinkHistory::Bucket& b = buckets[0];
    EXPECT_EQ(b.samples, 3);
    EXPECT_EQ(b.signalSamples, 2);
    EXPECT_EQ(b.presentSamples, 2);
    EXPECT_EQ(b.strengthMin, 40);
    EXPECT_EQ(b.strengthMax, 90);
    EXPECT_EQ(b.strengthSum, 130u);
    EXPECT_EQ(b.qualityMin, 70);
    EXPECT_EQ(b.qualityMax, 100);
    EXPECT_EQ(b.frames, 50u);
    EXPECT_EQ(b.bytes, 3000u);
    EXPECT_EQ(b.dropMarks, 3u);
    EXPECT_EQ(b.keyframes, 3);
    EXPECT_EQ(buckets[1].strengthMin, 80);
}

TEST(LinkHistory, HoldsADayAtAFixedCost)
{
    EXPECT_EQ(sizeof(LinkHistory::Bucket), 36u);
    EXPECT_EQ(sizeof(LinkHistory), LinkHistory::kBytes);
    LinkHistory h;
    // Two days, a sample a minute: the older day is overwritten.
    for (int64_t m = 0; m < 2 * LinkHistory::kMinutes; ++m)
        h.add(sample(kT0 + m * kMinute, static_cast<int>(m % 100), 50));
    const int64_t last = kT0 + (2 * LinkHistory::kMinutes - 1) * kMinute;
    const auto day = h.range(0, last);
    ASSERT_EQ(day.size(), static_cast<std::size_t>(LinkHistory::kMinutes));
    EXPECT_EQ(day.front().minute, static_cast<uint32_t>(kT0 / kMinute + LinkHistory::kMinutes));
    EXPECT_EQ(day.back().minute, static_cast<uint32_t>(last / kMinute));
    EXPECT_EQ(h.range(last - 59 * kMinute, last).size(), 60u);
    // A minute of the past day is gone, not returned under its slot.
    EXPECT_TRUE(h.range(kT0, kT0 + 10 * kMinute).empty());
}

TEST(LinkHistory, SaturatesRatherThanWrapping)
{
    LinkHistory h;
    LinkSample s = sample(kT0, 90, 90);
    s.bytes = 3'000'000'000u;
    h.add(s);
    h.add(s);
    EXPECT_EQ(h.range(kT0, kT0)[0].bytes, UINT32_MAX);
}

} // namespace

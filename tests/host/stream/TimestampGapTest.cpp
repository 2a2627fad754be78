// Holes in a stream's timestamps (microseconds, in decode order).

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "host/stream/TimestampGap.h"
#include "tests/support/CaseName.h"

namespace {

struct GapCase {
    const char* name;
    std::vector<uint64_t> timestamps;
    // The index of the one frame after a hole, or -1.
    int hole;

    friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
};

class Gaps : public ::testing::TestWithParam<GapCase> { };

TEST_P(Gaps, OnlyAFrameFarPastTheLatestFollowsAHole)
{
    const GapCase& c = GetParam();
    qvhost::TimestampGap gap;
    for (std::size_t k = 0; k < c.timestamps.size(); ++k)
        EXPECT_EQ(gap.after(c.timestamps[k]), static_cast<int>(k) == c.hole) << "frame " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, Gaps,
    ::testing::Values(GapCase { "Steady", { 0, 40000, 80000, 120000, 160000 }, -1 },
        // Presentation times of B-frames, 40 ms apart: 4 frames ahead, back.
        GapCase { "BFrames", { 0, 160000, 80000, 40000, 120000, 320000, 200000, 240000, 280000 }, -1 },
        // Five frame periods past the latest is the most that is no hole.
        GapCase { "FivePeriods", { 0, 40000, 80000, 280000 }, -1 },
        GapCase { "SixPeriods", { 0, 40000, 80000, 320001 }, 3 },
        // The period is the smallest recent step: 10 ms here.
        GapCase { "ShortPeriod", { 0, 10000, 20000, 30000, 90000 }, 4 },
        // Back far before the latest, the timestamps go on from there.
        GapCase { "StartsOverEarlier", { 5000000, 5040000, 1000000, 1040000, 1080000 }, -1 }),
    ite::test::caseName<GapCase>);

} // namespace

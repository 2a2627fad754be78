#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "ts/PtsToClockMapper.h"
#include "ts/TimeSynchronizationData.h"

namespace {

using SyncData = PtsToClockMapper::TimeSynchronizationData;

constexpr long kAnchor = 1767225600000000L;

// PTS values as the 32-bit signed integers the mapper takes.
int pts32(uint32_t value)
{
    return static_cast<int>(value);
}

TEST(PtsToClockMapper, UnanchoredMapperCountsFromTimeZero)
{
    SyncData data;
    PtsToClockMapper mapper(90000, &data, -1);
    EXPECT_EQ(mapper.getTimestamp(90000), 1000000);
}

struct MappingCase {
    const char* name;
    uint32_t anchorPts;
    std::vector<uint32_t> pts;
    std::vector<long> expectedOffsetUs;

    friend void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }
};

class AnchoredMapping : public ::testing::TestWithParam<MappingCase> { };

TEST_P(AnchoredMapping, StampsFollowThePtsFromTheAnchor)
{
    const MappingCase& c = GetParam();
    SyncData data;
    PtsToClockMapper mapper(90000, &data, 7);
    mapper.updateTimeMapping(pts32(c.anchorPts), kAnchor);
    for (std::size_t i = 0; i < c.pts.size(); ++i)
        EXPECT_EQ(mapper.getTimestamp(pts32(c.pts[i])) - kAnchor, c.expectedOffsetUs[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnchoredMapping,
    ::testing::Values(
        // 3003 ticks a frame, truncated to whole microseconds.
        MappingCase { "FramesAt29_97", 1000, { 1000, 4003, 7006 }, { 0, 33366, 66733 } },
        // A jump of 99000 ticks puts the frame 3000 ticks after the previous.
        MappingCase { "ForwardJumpIsADiscontinuity", 1000, { 1000, 100000, 103003 }, { 0, 33333, 66700 } },
        MappingCase { "BackwardJumpIsADiscontinuity", 500000, { 500000, 1000, 4003 }, { 0, 33333, 66700 } },
        // 63000 ticks is still a step, 63001 is a jump.
        MappingCase { "LargestStep", 0, { 0, 63000 }, { 0, 700000 } },
        MappingCase { "SmallestJump", 0, { 0, 63001 }, { 0, 33333 } },
        // The 32-bit wraps are one tick like any other.
        MappingCase { "ThroughSignedWrap", 0x7FFFF000, { 0x7FFFF000, 0x7FFFFFFF, 0x80000000, 0x80000BB8 },
            { 0, 45500, 45511, 78844 } },
        MappingCase { "ThroughUnsignedWrap", 0xFFFFF000, { 0xFFFFF000, 0xFFFFFFFF, 0x00000000, 0x00000BB8 },
            { 0, 45500, 45511, 78844 } },
        // A PTS of 0 from a frame without one is a jump like any other.
        MappingCase { "MissingPtsIsAJump", 900000, { 900000, 0 }, { 0, 33333 } }),
    ite::test::caseName<MappingCase>);

TEST(PtsToClockMapper, JumpMovesTheBasePts)
{
    SyncData data;
    PtsToClockMapper mapper(90000, &data, 1);
    mapper.updateTimeMapping(1000, kAnchor);
    mapper.getTimestamp(1000);
    mapper.getTimestamp(100000);
    // Base 1000 + 99000 - 3000 = 97000: re-anchoring there changes nothing.
    const long before = mapper.getTimestamp(100000);
    mapper.updateTimeMapping(97000, kAnchor);
    EXPECT_EQ(mapper.getTimestamp(100000), before);
}

TEST(PtsToClockMapper, DifferenceBeyondHalfTheRangeWrapsBack)
{
    SyncData data;
    PtsToClockMapper mapper(90000, &data, 1);
    mapper.updateTimeMapping(0, kAnchor);
    mapper.getTimestamp(0);
    // Walk in steps under the jump limit up to just past 2^31 ticks.
    const uint32_t step = 60000;
    uint32_t pts = 0;
    long last = 0;
    while (pts < 0x80000000u - step) {
        pts += step;
        last = mapper.getTimestamp(pts32(pts));
    }
    EXPECT_EQ(last - kAnchor, static_cast<long>(pts) * 1000000 / 90000);
    const long wrapped = mapper.getTimestamp(pts32(pts + step));
    EXPECT_LT(wrapped, kAnchor);
}

TEST(TimeSynchronizationData, StartsAtShiftZeroSequenceOne)
{
    SyncData data;
    EXPECT_EQ(data.localToSourceTimeShift(), 0);
    EXPECT_EQ(data.modificationSequence(), 1);
    data.mapLocalTimeToSourceAbsoluteTime(5000, 2000);
    EXPECT_EQ(data.localToSourceTimeShift(), 3000);
    EXPECT_EQ(data.modificationSequence(), 2);
}

TEST(TimeSynchronizationData, NewShiftReachesEveryBoundMapperAtItsNextStamp)
{
    SyncData data;
    PtsToClockMapper first(90000, &data, 1);
    PtsToClockMapper second(90000, &data, 2);
    first.updateTimeMapping(1000, kAnchor);
    second.updateTimeMapping(9000, kAnchor);
    EXPECT_EQ(first.getTimestamp(1000), kAnchor);
    EXPECT_EQ(second.getTimestamp(9000), kAnchor);

    data.mapLocalTimeToSourceAbsoluteTime(5000, 2000);
    EXPECT_EQ(first.getTimestamp(1000), kAnchor + 3000);
    EXPECT_EQ(second.getTimestamp(9000 + 3003), kAnchor + 3000 + 33366);
    // A shift set before the anchor is part of it.
    first.updateTimeMapping(50000, kAnchor);
    EXPECT_EQ(first.getTimestamp(50000), kAnchor + 3000);
}

} // namespace

// One PID's timestamps against the clock of their arrival: frames at 25 a
// second (3600 ticks, 40 ms), arriving on a manual clock.

#include <chrono>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/support/ManualClock.h"
#include "ts/PtsTime.h"

namespace {

using ite::PtsTime;

struct Frame {
    // Clock time of its arrival, from the first frame's.
    int64_t arrivesMs;
    uint32_t pts;
    // PTS minus DTS, in ticks.
    uint32_t lead;
    // Its timestamp, from the first frame's decode time.
    int64_t stampMs;
};

struct StampCase {
    const char* name;
    std::vector<Frame> frames;

    friend void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }
};

// A frame every 40 ms from k, with its arrival and stamp on time.
std::vector<Frame> onTime(int from, int count, uint32_t firstPts = 126000)
{
    std::vector<Frame> frames;
    for (int k = from; k < from + count; ++k)
        frames.push_back({ 40 * k, firstPts + 3600u * static_cast<uint32_t>(k), 0, 40 * k });
    return frames;
}

std::vector<Frame> join(std::initializer_list<std::vector<Frame>> parts)
{
    std::vector<Frame> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Three frames of a group with B-frames, decoded 40 ms apart from decodeMs
// on, their PTS from dts on.
std::vector<Frame> group(int64_t arrivesMs, uint32_t dts, int64_t decodeMs)
{
    return { { arrivesMs, dts + 7200, 7200, decodeMs + 80 },
        { arrivesMs + 40, dts + 3600 + 18000, 18000, decodeMs + 240 },
        { arrivesMs + 80, dts + 7200 + 7200, 7200, decodeMs + 160 } };
}

class Stamps : public ::testing::TestWithParam<StampCase> {
protected:
    ite::test::ManualClock clock;
};

TEST_P(Stamps, FollowThePtsAndNeverRunBackwards)
{
    const StampCase& c = GetParam();
    PtsTime time;
    const int64_t start
        = std::chrono::duration_cast<std::chrono::microseconds>(clock.systemNow().time_since_epoch()).count();
    int64_t at = 0;
    for (std::size_t k = 0; k < c.frames.size(); ++k) {
        const Frame& f = c.frames[k];
        clock.advance(std::chrono::milliseconds(f.arrivesMs - at));
        at = f.arrivesMs;
        EXPECT_EQ(time.timestamp(f.pts, f.lead) - start, f.stampMs * 1000) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Stamps,
    ::testing::Values(
        // A read stall of 300 ms leaves a backlog that comes in one burst:
        // the frames keep their PTS, none is stamped ahead of its arrival.
        StampCase { "ReadStallBacklog",
            join({ onTime(0, 5),
                { { 490, 126000 + 5 * 3600, 0, 200 }, { 490, 126000 + 6 * 3600, 0, 240 },
                    { 490, 126000 + 7 * 3600, 0, 280 }, { 490, 126000 + 8 * 3600, 0, 320 },
                    { 490, 126000 + 9 * 3600, 0, 360 }, { 490, 126000 + 10 * 3600, 0, 400 },
                    { 490, 126000 + 11 * 3600, 0, 440 }, { 490, 126000 + 12 * 3600, 0, 480 } },
                onTime(13, 3) }) },
        // Frames that stay late move the anchor up to the clock once, after
        // the hold: 100 ms apart, 40 ms of PTS each, late from the fourth.
        StampCase { "StayingLateMovesUpOnceAfterTheHold",
            { { 0, 0, 0, 0 }, { 100, 3600, 0, 40 }, { 200, 7200, 0, 80 }, { 300, 10800, 0, 120 },
                { 1200, 14400, 0, 160 }, { 1300, 18000, 0, 1300 }, { 1400, 21600, 0, 1340 } } },
        // Presented up to 200 ms after decoding, in another order: the
        // decode time is on the clock.
        StampCase { "BFramesFollowTheirPts", join({ group(0, 126000, 0), group(120, 126000 + 3 * 3600, 120) }) },
        // A new programme whose PTS starts over, a little before the old
        // one's: its first frame is presented after every frame of the old.
        StampCase { "NewProgrammeWithPtsGoingBack",
            join({ group(0, 126000, 0), { { 120, 133200, 7200, 280 }, { 160, 129600 + 18000, 18000, 440 } } }) },
        // The same when the PTS jump far ahead, as after a reboot.
        StampCase { "NewProgrammeWithPtsJumpingAhead",
            join({ group(0, 126000, 0), { { 120, 133200 + 0x50000000, 7200, 280 } } }) },
        // After an outage the PTS jump ahead with the clock: on the clock.
        StampCase { "PtsJumpAheadAfterAnOutage", join({ onTime(0, 3), { { 5080, 126000 + 900000, 0, 5080 } } }) },
        StampCase { "PtsJumpAheadOnTime", join({ onTime(0, 3), { { 120, 126000 + 900000, 0, 120 } } }) },
        // The clock set back by a second: time slows to half a frame a frame
        // until the clock catches up, and never steps back.
        StampCase { "ClockSetBack",
            join({ onTime(0, 2),
                { { -920, 126000 + 2 * 3600, 0, 60 }, { -880, 126000 + 3 * 3600, 0, 80 },
                    { -840, 126000 + 4 * 3600, 0, 100 } } }) },
        // The PTS run through the wrap of their 32 bits like any other tick.
        StampCase { "ThroughTheWrap", onTime(0, 6, 0xFFFFFFFFu - 2 * 3600) }),
    ite::test::caseName<StampCase>);

} // namespace

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/onvif/StreamFacts.h"

namespace {

using qvhost::DeliveredFrame;
using qvhost::StreamFacts;

// An access unit: an IDR with its sequence parameter set (profile_idc,
// level_idc) or a plain slice, padded to size bytes.
std::vector<uint8_t> accessUnit(bool idr, int profileIdc, int levelIdc, std::size_t size)
{
    std::vector<uint8_t> unit;
    if (idr)
        unit = { 0, 0, 0, 1, 0x67, static_cast<uint8_t>(profileIdc), 0, static_cast<uint8_t>(levelIdc), 0xAC, 0, 0, 0,
            1, 0x65, 0x88 };
    else
        unit = { 0, 0, 0, 1, 0x41, 0x9A };
    unit.resize(size, 0x55);
    return unit;
}

// A stream of frames at fps, an IDR every gop frames (or, with second, groups
// of gop and second frames in turn), each of size bytes.
void feed(StreamFacts& facts, const std::string& camera, int encoder, int frames, double fps, int gop, std::size_t size,
    uint64_t start = 1'700'000'000'000'000, bool gapAtStart = false, int second = 0)
{
    for (int i = 0; i < frames; ++i) {
        const int period = gop + second;
        const bool idr = second ? i % period == 0 || i % period == gop : i % gop == 0;
        const std::vector<uint8_t> unit = accessUnit(idr, 100, 31, size);
        const DeliveredFrame frame { camera, encoder, unit.data(), unit.size(),
            start + static_cast<uint64_t>(i * 1e6 / fps), gapAtStart && i == 0, std::chrono::steady_clock::now() };
        facts.frame(frame);
    }
}

TEST(StreamFacts, ProfileLevelGroupAndRatesComeFromTheStream)
{
    StreamFacts facts;
    EXPECT_FALSE(facts.facts("466", 0));
    // 4 s of 25 frames a second, an IDR every 10, 4500 bytes a frame:
    // 900 kbit/s.
    feed(facts, "466", 0, 100, 25.0, 10, 4500);
    const auto main = facts.facts("466", 0);
    ASSERT_TRUE(main);
    EXPECT_EQ(StreamFacts::profileName(main->profileIdc), "High");
    EXPECT_EQ(StreamFacts::levelName(main->levelIdc), "3.1");
    EXPECT_EQ(main->gopLength, 10);
    EXPECT_NEAR(main->framesPerSecond, 25.0, 0.01);
    EXPECT_NEAR(main->kbitPerSecond, 900.0, 0.5);
    // Another encoder and camera are apart.
    feed(facts, "466", 1, 60, 30.0, 30, 400);
    EXPECT_EQ(facts.facts("466", 1)->gopLength, 30);
    EXPECT_EQ(facts.facts("466", 0)->gopLength, 10);
    EXPECT_FALSE(facts.facts("467", 0));
}

TEST(StreamFacts, NothingIsMeasuredBeforeAWholeWindowAndAGapStartsAgain)
{
    StreamFacts facts;
    // 1.2 s: one group seen whole, but no window of 2 s yet.
    feed(facts, "466", 0, 30, 25.0, 10, 1000);
    EXPECT_EQ(facts.facts("466", 0)->gopLength, 10);
    EXPECT_EQ(facts.facts("466", 0)->framesPerSecond, 0.0);
    // After dropped frames the group in progress does not count.
    StreamFacts gap;
    feed(gap, "466", 0, 5, 25.0, 10, 1000);
    feed(gap, "466", 0, 15, 25.0, 10, 1000, 1'700'000'010'000'000, true);
    EXPECT_EQ(gap.facts("466", 0)->gopLength, 10);
}

TEST(StreamFacts, GroupsOfTwoLengthsAreDescribedByTheLongerOne)
{
    StreamFacts facts;
    feed(facts, "466", 0, 40, 25.0, 12, 1000, 1'700'000'000'000'000, false, 19);
    EXPECT_EQ(facts.facts("466", 0)->gopLength, 19);
    // It stays when the last group was the short one.
    for (int frames = 41; frames < 200; frames += 7) {
        StreamFacts more;
        feed(more, "466", 0, frames, 25.0, 12, 1000, 1'700'000'000'000'000, false, 19);
        EXPECT_EQ(more.facts("466", 0)->gopLength, 19) << frames;
    }
}

TEST(StreamFacts, NamesOfProfilesAndLevels)
{
    EXPECT_EQ(StreamFacts::profileName(66), "Baseline");
    EXPECT_EQ(StreamFacts::profileName(77), "Main");
    EXPECT_EQ(StreamFacts::profileName(88), "Extended");
    EXPECT_EQ(StreamFacts::profileName(244), "");
    EXPECT_EQ(StreamFacts::levelName(40), "4.0");
    EXPECT_EQ(StreamFacts::levelName(9), "1b");
}

} // namespace

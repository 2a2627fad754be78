// The soak's account of a stream: the committed fixture's frames placed in
// their loop, and the frames a delivery skipped counted as lost.

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "host/soak/FixtureFrames.h"
#include "host/soak/FrameTally.h"

namespace {

using soak::FixtureFrames;
using soak::FrameTally;

// Feeds recorded frames to a FrameTally and compares its figures with ones worked out by hand.
// SetUp reads the recording twice: through FixtureFrames as the tally's reference, and through
// fixtureFrames() for the raw bytes to send, and both must agree on the number of frames. Tallies
// are made fresh inside a test, so no count carries over to the next.
const std::string kBase = IT930X_TS_FIXTURES "/two-streams";

// The fixture's frames of PID 0x111, each as its bytes.
std::vector<std::vector<uint8_t>> fixtureFrames()
{
    std::ifstream es(kBase + ".0x111.es", std::ios::binary);
    std::ifstream list(kBase + ".0x111.frames");
    const std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(es), std::istreambuf_iterator<char>() };
    std::vector<std::vector<uint8_t>> frames;
    long long pts = 0;
    std::size_t size = 0;
    std::size_t offset = 0;
    // The sizes alone cut the stream: sizes 100 and 50 give bytes 0-99 and 100-149. They must add
    // up to no more than the stream holds; the time is read only to step past it.
    while (list >> pts >> size) {
        frames.emplace_back(
            bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size));
        offset += size;
    }
    return frames;
}

class FrameTallyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        auto loaded = FixtureFrames::load(kBase, 0x111, &error);
        // A fatal failure in SetUp keeps the test body from running, so no test dereferences an
        // empty fixture.
        ASSERT_TRUE(loaded) << error;
        fixture = std::make_unique<FixtureFrames>(std::move(*loaded));
        frames = fixtureFrames();
        ASSERT_EQ(frames.size(), fixture->size());
    }

    // Delivers the fixture's frames at these positions of the endless loop
    // (position n is frame n % 30, sent at n / 25 s).
    FrameTally::Figures deliver(const std::vector<uint64_t>& positions)
    {
        FrameTally tally(*fixture);
        for (const uint64_t n : positions) {
            const auto& frame = frames[n % frames.size()];
            // The time grows by 40,000 us per position and does not wrap: position 30 sends frame
            // 0's bytes again, 1,200,000 us after position 0.
            tally.frame(frame.data(), frame.size(), 1'000'000'000'000 + n * 40'000, false, FrameTally::Clock::now());
        }
        return tally.figures();
    }

    std::unique_ptr<FixtureFrames> fixture;
    std::vector<std::vector<uint8_t>> frames;
};

TEST_F(FrameTallyTest, TheFixtureLoopsThirtyFramesAtTwentyFiveASecond)
{
    EXPECT_EQ(fixture->size(), 30u);
    EXPECT_DOUBLE_EQ(fixture->rate(), 25.0);
}

TEST_F(FrameTallyTest, SkippedPositionsAreLostFramesWhereverTheStreamStarts)
{
    struct Case {
        const char* what;
        std::vector<uint64_t> positions;
        uint64_t lost;
    };
    // Whole skipped loops show only in the time. From 6 to 39 the positions 7 to 38 are missing,
    // which is 32, yet 39 % 30 is frame 9, so the bytes alone would suggest a gap of two.
    const Case cases[] = {
        { "in order across the loop's end", { 27, 28, 29, 30, 31, 32 }, 0 },
        { "two missing", { 3, 4, 7, 8 }, 2 },
        { "one missing at the wrap", { 28, 30, 31 }, 1 },
        { "a whole loop and two more", { 5, 6, 39, 40 }, 32 },
        { "three loops", { 10, 100, 101 }, 89 },
    };
    for (const Case& c : cases) {
        const FrameTally::Figures f = deliver(c.positions);
        EXPECT_EQ(f.delivered, c.positions.size()) << c.what;
        EXPECT_EQ(f.lost, c.lost) << c.what;
        // Sent spans the first to the last position: 3, 4, 7, 8 gives 8 - 3 + 1 = 6, four
        // delivered and two lost.
        EXPECT_EQ(f.sent(), c.positions.back() - c.positions.front() + 1) << c.what;
        EXPECT_EQ(f.unmatched, 0u) << c.what;
    }
}

TEST_F(FrameTallyTest, AFrameThatIsNotInTheLoopCountsAsDamagedAndTheNextOneFollowsIt)
{
    FrameTally tally(*fixture);
    const auto send = [&](std::vector<uint8_t> bytes, uint64_t n) {
        tally.frame(bytes.data(), bytes.size(), n * 40'000, false, FrameTally::Clock::now());
    };
    send(frames[4], 4);
    auto damaged = frames[5];
    // One flipped bit leaves size and time right, so only the content can fail to match.
    damaged[damaged.size() / 2] ^= 0x01;
    send(damaged, 5);
    send(frames[6], 6);
    const FrameTally::Figures f = tally.figures();
    EXPECT_EQ(f.delivered, 3u);
    EXPECT_EQ(f.unmatched, 1u);
    // The damaged frame still fills position 5, so frame 6 follows without a gap.
    EXPECT_EQ(f.lost, 0u);
    EXPECT_EQ(f.sent(), 3u);
}

} // namespace

// Streams paced in real time against the process clock: a read returns what
// is due, waits a bounded time when nothing is, and a receiver tuning in
// joins a programme under way. Fast mode never waits.

#include <gtest/gtest.h>

#include "tests/support/AirFixture.h"
#include "tests/support/TsAnalyzer.h"

namespace {

using ite::test::TsAnalyzer;
using Bytes = std::vector<uint8_t>;

class Pacing : public ite::test::AirFixture {
protected:
    void SetUp() override
    {
        AirFixture::SetUp();
        airspace->setPacing(ite::sim::Pacing::RealTime);
        plug(0);
    }

    // One read of up to the device reader's size.
    static Bytes readOnce(int fd)
    {
        std::vector<char> buffer(153408);
        const int n = DTV_GetData(fd, static_cast<int>(buffer.size()), buffer.data());
        return n > 0 ? Bytes(buffer.begin(), buffer.begin() + n) : Bytes {};
    }
    std::chrono::nanoseconds elapsedSince(std::chrono::steady_clock::time_point start)
    {
        return clock.steadyNow() - start;
    }
};

TEST_F(Pacing, AReadReturnsWhatIsDueByTheClock)
{
    transmitter(466, 0, { { 0, 90 } });
    const int fd = capture(0, 0);
    const auto start = clock.steadyNow();

    // Frames go out every 33.3 ms, the first at once.
    clock.advance(std::chrono::seconds(1));
    const TsAnalyzer second(readOnce(fd));
    EXPECT_EQ(second.fault(), "");
    EXPECT_EQ(second.pts(0x111).size(), 31u) << "frames 0 to 30";
    EXPECT_EQ(elapsedSince(start), std::chrono::seconds(1)) << "all was due: no wait";

    // Nothing due now: the read waits until 10 ms past the next packet, a
    // few milliseconds away inside frame 30.
    EXPECT_FALSE(readOnce(fd).empty());
    const auto waited = elapsedSince(start) - std::chrono::seconds(1);
    EXPECT_GT(waited, std::chrono::milliseconds(10));
    EXPECT_LT(waited, std::chrono::milliseconds(15));

    // Over many reads the stream keeps time with the clock.
    std::size_t frames = 31;
    while (elapsedSince(start) < std::chrono::seconds(3))
        frames += TsAnalyzer(readOnce(fd)).pts(0x111).size();
    EXPECT_NEAR(static_cast<double>(frames), 3 * 30, 2);
}

TEST_F(Pacing, AReadWaitsABoundedTimeWhenNothingComes)
{
    const auto tx = transmitter(466, 0, { { 0, 90 } });
    const int fd = capture(0, 0);
    readOnce(fd);
    ite::sim::TransmitterFaults gone;
    gone.gone = true;
    tx->setFaults(gone);
    const auto start = clock.steadyNow();
    EXPECT_TRUE(readOnce(fd).empty());
    EXPECT_EQ(elapsedSince(start), std::chrono::milliseconds(250));
}

TEST_F(Pacing, AReceiverTuningInJoinsTheProgrammeUnderWay)
{
    transmitter(466, 0, { { 0, 90 } });
    clock.advance(std::chrono::milliseconds(5 * 1000 + 500));
    const int fd = capture(0, 0);
    clock.advance(std::chrono::milliseconds(100));
    const auto pts = TsAnalyzer(readOnce(fd)).pts(0x111);
    ASSERT_FALSE(pts.empty());
    // 5.5 s on the air: frame 165, five passes of 30 frames and 15 more.
    EXPECT_EQ(pts.front(), 126000 + 3000 + 165 * 3000);
}

TEST_F(Pacing, FastModeNeverWaits)
{
    airspace->setPacing(ite::sim::Pacing::Fast);
    const auto tx = transmitter(466, 0, { { 0, 90 } });
    const int fd = capture(0, 0);
    const auto start = clock.steadyNow();
    EXPECT_EQ(read(fd, 10 * 153408).size(), 10 * 153408u);
    ite::sim::TransmitterFaults gone;
    gone.gone = true;
    tx->setFaults(gone);
    EXPECT_TRUE(readOnce(fd).empty());
    EXPECT_EQ(elapsedSince(start), std::chrono::nanoseconds(0));
}

} // namespace

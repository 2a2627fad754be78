// What a receiver captures from emulated transmitters through the device
// API: a transport stream a demultiplexer accepts, video PES with time
// stamps that keep growing across loops of the source, RC packets of the
// transmitter, and a tuner that locks only where a transmitter is heard.

#include <gtest/gtest.h>

#include "sim/RcFrame.h"
#include "tests/support/AirFixture.h"
#include "tests/support/TsAnalyzer.h"

namespace {

using ite::test::TsAnalyzer;

// The tests plug in their own receivers, since they differ in how many they need and in which of
// them have a link.
class TransmitterStream : public ite::test::AirFixture {
protected:
    // Enough for three passes of the synthetic sources.
    static constexpr std::size_t kThreeLoops = 1300 * 188;

    // The id is sent high byte first: 466 is 0x01D2, so bytes 3 and 4 hold 0x01 and 0xD2.
    static uint16_t txIdOf(const std::array<uint8_t, 184>& rc) { return static_cast<uint16_t>(rc[3] << 8 | rc[4]); }
    static bool validRc(const std::array<uint8_t, 184>& rc)
    {
        // Lets the emulator's own frame type do the checksum test on the bytes found in the
        // stream.
        ite::sim::RcFrame frame;
        frame.bytes = rc;
        return frame.valid();
    }
};

TEST_F(TransmitterStream, IsAValidTransportStreamWithTwoEncodersAndRc)
{
    plug(0);
    transmitter(466, 2, { { 0, 90 } });
    const TsAnalyzer ts(read(capture(0, 2), kThreeLoops));
    EXPECT_EQ(ts.fault(), "");
    // 0x1B is the stream type of H.264 video, so both encoders must be listed in the program map
    // with it.
    EXPECT_EQ(ts.programStreams(), (std::map<uint16_t, uint8_t> { { 0x111, 0x1B }, { 0x131, 0x1B } }));
    EXPECT_EQ(ts.pcrPid(), 0x111);
    // A pass has 30 frames, so three passes give about 90; the bound leaves room for where the
    // read begins and ends.
    EXPECT_GE(ts.pcrs(), 80u) << "one with every frame of the first encoder";
    // PAT and PMT every 100 ms of a stream of about 3 s.
    EXPECT_GE(ts.packets(0x0000), 25u);
    EXPECT_GE(ts.packets(0x1000), 25u);
    // Every frame whole: 19-byte PES header with both time stamps, 10 bytes
    // of NAL headers, the slice data.
    for (const auto& [pid, bytes] : { std::pair { 0x111, 1500u }, std::pair { 0x131, 400u } }) {
        SCOPED_TRACE(pid);
        const auto sizes = ts.pesSizes(static_cast<uint16_t>(pid));
        ASSERT_GE(sizes.size(), 80u);
        // Works out to 1529 bytes for the first encoder and 429 for the second; a frame cut short
        // or run into the next would have another size.
        for (const auto size : sizes)
            ASSERT_EQ(size, 19 + 10 + bytes);
    }
    // Without this the loop below would pass on a stream that carries no RC packets.
    ASSERT_FALSE(ts.rc().empty());
    for (const auto& rc : ts.rc()) {
        EXPECT_TRUE(validRc(rc));
        EXPECT_EQ(txIdOf(rc), 466);
    }
}

TEST_F(TransmitterStream, TimeStampsKeepGrowingAcrossLoopsOfTheSource)
{
    plug(0);
    transmitter(466, 0, { { 0, 90 } });
    const TsAnalyzer ts(read(capture(0, 0), kThreeLoops));
    for (const uint16_t pid : { 0x111, 0x131 }) {
        SCOPED_TRACE(pid);
        const auto pts = ts.pts(pid);
        ASSERT_GT(pts.size(), 2 * 30u) << "more than two passes of 30 frames";
        // Time stamps count at 90 kHz, so 3000 ticks are one frame at 30 frames a second.
        EXPECT_EQ(pts.front(), 126000 + 3000);
        // One step for all frames, the joints between passes included: a source that started its
        // time stamps over would show a jump back there.
        for (std::size_t i = 1; i < pts.size(); ++i)
            ASSERT_EQ(pts[i] - pts[i - 1], 3000) << "frame " << i;
    }
}

TEST_F(TransmitterStream, TwoReceiversEachGetTheWholeStream)
{
    plug(0);
    plug(1);
    transmitter(466, 3, { { 0, 90 }, { 1, 60 } });
    const int fd0 = capture(0, 3);
    const int fd1 = capture(1, 3);
    // Interleaved reads: neither takes anything from the other.
    std::vector<uint8_t> a, b;
    // Taking turns in pieces of 100 packets would leave gaps in both streams if the receivers drew
    // from one queue, and the analyzer would report a fault.
    for (int i = 0; i < 4; ++i) {
        const auto partA = read(fd0, 100 * 188);
        const auto partB = read(fd1, 100 * 188);
        a.insert(a.end(), partA.begin(), partA.end());
        b.insert(b.end(), partB.begin(), partB.end());
    }
    const TsAnalyzer first(a), second(b);
    EXPECT_EQ(first.fault(), "");
    EXPECT_EQ(second.fault(), "");
    // Same time stamps in the same number, so neither receiver missed a frame the other got.
    EXPECT_EQ(first.pts(0x111), second.pts(0x111));
    EXPECT_EQ(first.rc().size(), second.rc().size());
    EXPECT_FALSE(first.rc().empty());
}

TEST_F(TransmitterStream, TheTunerLocksWhereATransmitterIsHeard)
{
    plug(0);
    plug(1);
    transmitter(466, 2, { { 0, 77 } });
    const int fd = capture(0, 2);
    EXPECT_TRUE(locked(fd));
    DtvStatistic statistic {};
    ASSERT_EQ(DTV_GetStatistic(fd, &statistic), ite::kDtvSuccess);
    // The strength given to the link between the transmitter and receiver 0 comes back unchanged.
    EXPECT_EQ(statistic.signalStrength, 77);
    EXPECT_EQ(statistic.signalPresent, 1u);

    tune(fd, 3);
    EXPECT_FALSE(locked(fd)) << "another channel";
    EXPECT_TRUE(read(fd, 188).empty());
    // Back on the frequency where the lock was found before, so only the bandwidth can keep it
    // from locking.
    ASSERT_EQ(DTV_AcquireChannel(fd, ite::sim::channels::frequencyKHz(2), 8000), ite::kDtvSuccess);
    EXPECT_FALSE(locked(fd)) << "the wrong bandwidth";
    // Right channel and bandwidth, but the transmitter was given a link to receiver 0 only.
    EXPECT_FALSE(locked(capture(1, 2))) << "a receiver without a link";
}

TEST_F(TransmitterStream, TwoTransmittersOnOneChannel)
{
    const struct {
        ite::sim::Overlap overlap;
        std::set<uint16_t> ids;
    } cases[] = {
        { ite::sim::Overlap::Mixed, { 466, 467 } },
        { ite::sim::Overlap::Strongest, { 467 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.overlap));
        // The reset gives the emulator a new airspace, so the fixture's pointer has to be fetched
        // again and the pacing set once more before anything is added.
        emulator().reset();
        airspace = emulator().airspace();
        airspace->setPacing(ite::sim::Pacing::Fast);
        airspace->setOverlap(c.overlap);
        plug(0);
        transmitter(466, 5, { { 0, 60 } });
        transmitter(467, 5, { { 0, 85 } });
        const int fd = capture(0, 5);
        DtvStatistic statistic {};
        ASSERT_EQ(DTV_GetStatistic(fd, &statistic), ite::kDtvSuccess);
        // Holds for both ways of overlapping: 85 is the larger of the two links, not a sum or a
        // mean.
        EXPECT_EQ(statistic.signalStrength, 85) << "the stronger one";
        // A longer read than in the other tests, so that there is room for RC packets of both
        // transmitters to turn up.
        const TsAnalyzer ts(read(fd, 2000 * 188));
        std::set<uint16_t> ids;
        for (const auto& rc : ts.rc())
            ids.insert(txIdOf(rc));
        EXPECT_EQ(ids, c.ids);
        // When only the stronger is received, its stream is whole. Mixed streams share PIDs, so
        // the continuity counters contradict each other and a fault is the expected outcome.
        if (c.overlap == ite::sim::Overlap::Strongest)
            EXPECT_EQ(ts.fault(), "");
        else
            EXPECT_NE(ts.fault(), "") << "two muxers' counters on the same PIDs";
    }
}

} // namespace

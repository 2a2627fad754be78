// What the path from a transmitter to one receiver does: transport packets
// lost or damaged on the way (another receiver gets them whole), and a
// signal that fades on the process clock.

#include <gtest/gtest.h>

#include "tests/support/AirFixture.h"
#include "tests/support/TsAnalyzer.h"

namespace {

using ite::test::TsAnalyzer;
using Bytes = std::vector<uint8_t>;

class LinkFaults : public ite::test::AirFixture {
protected:
    // Enough packets for the rates to settle: a fault rate of 0.1 should hit about 300, and the
    // tests accept anything between 150 and 600.
    static constexpr std::size_t kPackets = 3000;

    // Receiver 0 with the given link, receiver 1 with a clean one, both
    // capturing the same transmitter from its start; twice as much of the
    // clean stream.
    std::pair<Bytes, Bytes> captureBoth(const ite::sim::Link& link)
    {
        plug(0);
        plug(1);
        const auto tx = transmitter(466, 7, { { 1, 90 } });
        // The transmitter was created with a signal for receiver 1 only; this gives receiver 0 its
        // path. It is set before either capture begins, so the fault applies from the first
        // packet.
        tx->setLink(0, link);
        const int faulty = capture(0, 7);
        const int clean = capture(1, 7);
        // With a tenth lost, 3000 received packets span about 3333 sent ones, so 6000 clean
        // packets leave ample room for the search.
        return { read(faulty, kPackets * 188), read(clean, 2 * kPackets * 188) };
    }

    // Packet i, counted from zero. Nothing is checked here: the caller keeps i below the stream's
    // size divided by 188.
    static Bytes packet(const Bytes& stream, std::size_t i)
    {
        return Bytes(stream.begin() + static_cast<long>(i * 188), stream.begin() + static_cast<long>((i + 1) * 188));
    }
    // The XOR leaves a 1 wherever the two differ. Both must have the same length, as the loop runs
    // over the first one's.
    static int bitsApart(const Bytes& a, const Bytes& b)
    {
        int bits = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            bits += __builtin_popcount(a[i] ^ b[i]);
        return bits;
    }
};

TEST_F(LinkFaults, LostPacketsAreMissingFromAWholeStream)
{
    ite::sim::Link link;
    link.packetLoss = 0.1;
    const auto [lossy, whole] = captureBoth(link);
    ASSERT_EQ(lossy.size(), kPackets * 188);
    // Receiver 0's packets are receiver 1's with some left out.
    std::size_t at = 0, skipped = 0;
    for (std::size_t i = 0; i < lossy.size() / 188; ++i) {
        const Bytes p = packet(lossy, i);
        // Moves through the clean stream until the received packet turns up, counting what it
        // passes. If A B C was sent and A C arrived, B is skipped once and both streams stay in
        // step afterwards.
        while (packet(whole, at) != p) {
            ++at;
            ++skipped;
            // Has to come before the next comparison, because packet does not check its index.
            ASSERT_LT(at, whole.size() / 188) << "packet " << i << " is not in the clean stream";
        }
        ++at;
    }
    EXPECT_GT(skipped, kPackets / 20);
    EXPECT_LT(skipped, kPackets / 5);
    // Each lost packet leaves a gap in the continuity counters, which is how a reader of the
    // stream notices the loss.
    EXPECT_NE(TsAnalyzer(lossy).fault().find("continuity"), std::string::npos);
    EXPECT_EQ(TsAnalyzer(whole).fault(), "");
}

TEST_F(LinkFaults, DamagedPacketsHaveOneBitFlippedAndTheErrorMark)
{
    ite::sim::Link link;
    link.bitErrors = 0.1;
    const auto [damaged, clean] = captureBoth(link);
    ASSERT_EQ(damaged.size(), kPackets * 188);
    std::size_t marked = 0;
    for (std::size_t i = 0; i < damaged.size() / 188; ++i) {
        // Damaged packets still arrive, so the same index names the same packet in both streams
        // and no search is needed.
        const Bytes got = packet(damaged, i), sent = packet(clean, i);
        if (got == sent)
            continue;
        ++marked;
        ASSERT_TRUE(got[1] & 0x80) << "transport error indicator, packet " << i;
        ASSERT_EQ(bitsApart(got, sent), 2) << "the mark and one payload bit";
        // These header bytes hold the low part of the packet identifier and the continuity
        // counter. Left intact, they keep a damaged packet in its place in its stream.
        ASSERT_EQ(Bytes(got.begin() + 2, got.begin() + 4), Bytes(sent.begin() + 2, sent.begin() + 4));
    }
    EXPECT_GT(marked, kPackets / 20);
    EXPECT_LT(marked, kPackets / 5);
    EXPECT_EQ(TsAnalyzer(damaged).damaged(), marked);
}

TEST_F(LinkFaults, TheSignalFadesOnTheProcessClock)
{
    plug(0);
    const auto tx = transmitter(466, 8, { { 0, 80 } });
    const int fd = capture(0, 8);
    const auto strength = [&] {
        DtvStatistic statistic {};
        EXPECT_EQ(DTV_GetStatistic(fd, &statistic), ite::kDtvSuccess);
        return statistic.signalStrength;
    };
    // The fade is linear and starts now: from 80 to 20 in 10 seconds, so after 5 seconds it stands
    // at 80 - 60 * 5 / 10 = 50.
    tx->fade(0, 20, std::chrono::seconds(10));
    EXPECT_EQ(strength(), 80);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(strength(), 50);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(strength(), 20);
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(strength(), 20) << "stays where it faded to";
    // A strength of 20 is weak but still delivers data; only the fade to 0 below ends it.
    EXPECT_FALSE(read(fd, 188).empty());

    tx->fade(0, 0, std::chrono::seconds(1));
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(locked(fd)) << "faded away";
    EXPECT_EQ(strength(), 0);
    // Without a signal the open descriptor yields no bytes.
    EXPECT_TRUE(read(fd, 188).empty());

    ite::sim::Link restored;
    restored.strength = 75;
    // Setting a link ends the fade's hold on the strength, and the same descriptor locks again
    // without being retuned.
    tx->setLink(0, restored);
    EXPECT_TRUE(locked(fd));
    EXPECT_EQ(strength(), 75);
}

} // namespace

// The return channel of emulated transmitters: the unasked message on the
// process clock, RC packets a receiver sends reaching the transmitter on its
// channel, replies reaching every receiver listening there, a channel change
// taking the transmitter away, and the faults of the return channel.

#include <gtest/gtest.h>

#include "sim/RcFramer.h"
#include "tests/support/AirFixture.h"
#include "tests/support/ScriptedRcEngine.h"
#include "tests/support/TsAnalyzer.h"

namespace {

using ite::sim::RcFrame;
using ite::sim::RcFramer;
using ite::test::ScriptedRcEngine;
using ite::test::TsAnalyzer;
using Bytes = std::vector<uint8_t>;

// Puts receivers 0 and 1 in place before each test. Tests then add a transmitter, open a capture
// on its channel and compare what the engine heard with the RC packets found in the captured
// stream.
class TransmitterRc : public ite::test::AirFixture {
protected:
    void SetUp() override
    {
        // The base class has to set up first, since plugging in receivers relies on what it
        // provides.
        AirFixture::SetUp();
        plug(0);
        plug(1);
    }

    // A transmitter heard by receivers 0 and 1, answering through a scripted
    // engine.
    std::shared_ptr<ScriptedRcEngine> scripted(uint16_t id, int channel)
    {
        // Shared between the transmitter and the test, which goes on scripting replies and looking
        // at what was heard.
        auto engine = std::make_shared<ScriptedRcEngine>(id);
        transmitter(id, channel, { { 0, 80 }, { 1, 70 } })->setEngine(engine);
        return engine;
    }

    // A request as the plug-in would send it, one packet.
    static RcFrame request(uint16_t txId, uint16_t code, uint16_t rxId = 0)
    {
        // A command without a body fits one packet, so front() is all of it. The framer is new on
        // each call, so equal arguments give equal bytes, sequence number included; tests compare
        // against a second call.
        return RcFramer(txId).split(RcFramer::command(code, 0xFF), rxId).front();
    }
    static void send(int fd, const RcFrame& frame)
    {
        // A failed ASSERT ends only this helper; the test that called it runs on.
        ASSERT_EQ(DTV_SendRC(fd, frame.bytes.data(), static_cast<unsigned>(frame.bytes.size())), ite::kDtvSuccess);
    }

    static std::vector<RcFrame> rcIn(const Bytes& stream)
    {
        // Packets are taken in stream order and without a checksum test, so that damaged ones can
        // be counted too.
        std::vector<RcFrame> frames;
        const TsAnalyzer ts(stream);
        for (const auto& rc : ts.rc()) {
            RcFrame frame;
            frame.bytes = rc;
            frames.push_back(frame);
        }
        return frames;
    }
    // The RC packets of the next stretch of stream.
    static std::vector<RcFrame> nextRc(int fd) { return rcIn(read(fd, 400 * 188)); }

    // The payloads of the frames joined.
    static Bytes joined(const std::vector<RcFrame>& frames)
    {
        Bytes bytes;
        for (const auto& frame : frames)
            bytes.insert(bytes.end(), frame.payload().begin(), frame.payload().end());
        return bytes;
    }

    // A reply long enough for two packets.
    static Bytes longReply(uint16_t code)
    {
        // 200 bytes do not fit one 184-byte packet. Being fewer than 256, they all get different
        // values, so a swapped or lost piece shows in the comparison.
        Bytes body(200);
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<uint8_t>(i);
        return RcFramer::command(code, 0, body);
    }
};

TEST_F(TransmitterRc, AnnouncesItselfEveryPeriodOfTheProcessClock)
{
    const auto tx = transmitter(466, 1, { { 0, 80 } });
    const int fd = capture(0, 1);

    const auto first = nextRc(fd);
    ASSERT_EQ(first.size(), 1u) << "at once";
    EXPECT_TRUE(first[0].valid());
    EXPECT_EQ(first[0].transmitterId(), 466);
    EXPECT_EQ(first[0].receiverId(), 0xFFFF) << "to every receiver";
    EXPECT_EQ(joined(first), RcFramer::command(0xF000, 0)) << "the metadata stream message, without a body";
    // Reading more of the stream brings no second message as long as the process clock stands
    // still.
    EXPECT_TRUE(nextRc(fd).empty());

    clock.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(nextRc(fd).empty());
    // 999 ms brought nothing and one more completes the second, which pins the period to the
    // millisecond.
    clock.advance(std::chrono::milliseconds(1));
    const auto second = nextRc(fd);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].sequence(), first[0].sequence() + 1) << "the transmitter's own running count";

    // More than three periods pass unread, yet the missed messages are not made up for.
    clock.advance(std::chrono::milliseconds(3500));
    EXPECT_EQ(nextRc(fd).size(), 1u) << "late, but one message, not a burst";
    // An empty duration is a period of zero.
    tx->setRcPeriod({});
    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(nextRc(fd).empty()) << "period 0: never";
}

TEST_F(TransmitterRc, SentPacketsReachTheTransmitterOnTheTunedChannel)
{
    const auto a = scripted(466, 1);
    const auto b = scripted(467, 2);
    // Receiver 1 is tuned to channel 2, where only 467 transmits; of the five packets sent below,
    // just the first may arrive.
    const int fd = capture(1, 2);
    send(fd, request(467, 0x0002, 1));
    send(fd, request(466, 0x0002, 1)); // addressed to the one on the other channel
    send(fd, request(999, 0x0002, 1)); // to nobody on the air
    RcFrame damaged = request(467, 0x0101, 1);
    // One flipped bit, with no new seal, leaves the packet's checksum wrong.
    damaged.bytes[20] ^= 0x01;
    send(fd, damaged);
    const Bytes shortPacket(100, '#');
    // Sending succeeds although the packet is too short to be one: the device call does not report
    // that nobody takes it.
    ASSERT_EQ(DTV_SendRC(fd, shortPacket.data(), 100), ite::kDtvSuccess);

    ASSERT_EQ(b->heard().size(), 1u);
    EXPECT_EQ(b->heard()[0].bytes, request(467, 0x0002, 1).bytes);
    // The receiver is named by its number, as the transmitter has to know whom to answer.
    EXPECT_EQ(b->heardFrom(), std::vector<uint16_t> { 1 });
    EXPECT_TRUE(a->heard().empty());
}

TEST_F(TransmitterRc, RepliesReachEveryReceiverListeningOnTheChannel)
{
    const auto engine = scripted(466, 4);
    engine->reply(0x0002, longReply(0x8002));
    const int fd0 = capture(0, 4);
    const int fd1 = capture(1, 4);
    // Reads away what is already on the air on both receivers, so that only the reply is counted
    // below.
    nextRc(fd0);
    nextRc(fd1);

    send(fd0, request(466, 0x0002));
    // The second receiver never asked, but it listens on the same channel and must see the same
    // packets, still addressed to receiver 0.
    for (const int fd : { fd0, fd1 }) {
        SCOPED_TRACE(fd);
        const auto frames = nextRc(fd);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(joined(frames), longReply(0x8002));
        for (uint16_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(frames[i].valid());
            EXPECT_EQ(frames[i].receiverId(), 0) << "the receiver that asked";
            EXPECT_EQ(frames[i].transmitterId(), 466);
            EXPECT_EQ(frames[i].packetCount(), 2);
            // Packet indexes count from 1, so the two frames carry 1 and 2.
            EXPECT_EQ(frames[i].packetIndex(), i + 1);
        }
        EXPECT_EQ(frames[1].sequence(), frames[0].sequence() + 1);
    }
}

TEST_F(TransmitterRc, AChannelChangeMovesTheTransmitterAfterItsReply)
{
    const auto engine = scripted(466, 4);
    engine->reply(0x0082, RcFramer::command(0x8082, 0));
    // The move is ordered while the request is handled but takes effect 200 ms later, which leaves
    // the reply time to go out on channel 4.
    engine->onRequest(0x0082, [](ite::sim::Transmitter& tx) { tx.setChannel(9, std::chrono::milliseconds(200)); });
    const int fd = capture(0, 4);
    nextRc(fd);

    send(fd, request(466, 0x0082));
    EXPECT_EQ(joined(nextRc(fd)), RcFramer::command(0x8082, 0)) << "the reply still on the old channel";
    // The clock has not moved since the request, so the delay is still running and the transmitter
    // is still here.
    EXPECT_TRUE(locked(fd));
    // Exactly the delay given to setChannel: from now on channel 4 has neither a lock nor a
    // stream.
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(locked(fd));
    EXPECT_TRUE(read(fd, 188).empty());
    tune(fd, 9);
    EXPECT_TRUE(locked(fd)) << "found on the new channel";
    EXPECT_FALSE(read(fd, 188).empty());
}

TEST_F(TransmitterRc, FaultsOfTheReturnChannel)
{
    // Each of these has one fault set and the rest at their defaults, so a case shows the effect
    // of that fault alone.
    ite::sim::TransmitterFaults silent, lost, damaged, deaf, unanswered, failing, gone;
    silent.silent = true;
    lost.rcLoss = 1;
    damaged.rcDamage = 1;
    deaf.requestLoss = 1;
    unanswered.unanswered = { 0x0002 };
    failing.returnCode = 1;
    gone.gone = true;
    // Two requests are sent per case. The first is answered with two packets and the second with
    // one, so a healthy transmitter gives 3 packets; with 0x0002 unanswered only the single one is
    // left.
    const struct {
        const char* name;
        ite::sim::TransmitterFaults faults;
        std::size_t heard; // requests the engine got
        std::size_t received; // RC packets on the air afterwards
        bool valid; // whether those pass their checksum test
        bool video;
    } cases[] = {
        { "healthy", {}, 2, 3, true, true },
        { "silent", silent, 2, 0, true, true },
        { "RC packets lost", lost, 2, 0, true, true },
        { "RC packets damaged", damaged, 2, 3, false, true },
        { "requests lost", deaf, 0, 0, true, true },
        { "one code unanswered", unanswered, 2, 1, true, true },
        { "failing return code", failing, 2, 3, true, true },
        { "gone", gone, 0, 0, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Receiver and transmitter are both replaced, so no fault, queued packet or count is
        // carried over from the case before.
        emulator().removeReceiver(0);
        airspace->remove(466);
        plug(0);
        const auto engine = scripted(466, 6);
        engine->reply(0x0002, longReply(0x8002));
        engine->reply(0x0101, RcFramer::command(0x8101, 0));
        const int fd = capture(0, 6);
        nextRc(fd);
        // Set only after the capture is running and emptied, so that the fault meets the requests
        // and replies and not the preparation.
        airspace->transmitter(466)->setFaults(c.faults);

        send(fd, request(466, 0x0002));
        send(fd, request(466, 0x0101));
        EXPECT_EQ(engine->heard().size(), c.heard);
        // Read once and used twice, for the RC packets and for the video, because a second read
        // would give a later stretch of the stream.
        const Bytes stream = read(fd, 400 * 188);
        const auto frames = rcIn(stream);
        ASSERT_EQ(frames.size(), c.received);
        // With no packets expected the loop has nothing to look at, and the valid column of that
        // case does not matter.
        for (const auto& frame : frames)
            EXPECT_EQ(frame.valid(), c.valid);
        EXPECT_EQ(TsAnalyzer(stream).packets(0x111) > 0, c.video);
        // The first and third packets each begin a reply and hold its return code. The second only
        // continues the long reply, so it is left out.
        if (c.faults.returnCode && frames.size() == 3) {
            EXPECT_EQ(frames[0].payload()[6], 1) << "the forced return code";
            Bytes last = joined({ frames[2] });
            EXPECT_EQ(last[6], 1);
        }
    }
}

} // namespace

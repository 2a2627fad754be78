// The emulated transmitters' return channel on the air: requests sent with
// DTV_SendRC, replies taken from the captured stream. A channel change moves
// the transmitter once its reply is out; the return-channel faults hold for
// the full engine.

#include <gtest/gtest.h>

#include "sim/RcReturnCodes.h"
#include "sim/TransmitterRc.h"
#include "tests/support/AirFixture.h"
#include "tests/support/RcExchange.h"
#include "tests/support/TsAnalyzer.h"

namespace {

using ite::sim::RcFrame;
using ite::test::Bytes;
using ite::test::RcReply;
namespace result = ite::sim::rcResult;

// A test sends a command with send(), takes the next stretch of the captured stream with rcIn()
// and joins the answers with replies(). Time moves only when a test advances the clock. Two
// receivers are plugged in so one can watch the channel being left and the other the one being
// entered.
class TransmitterRcAir : public ite::test::AirFixture {
protected:
    void SetUp() override
    {
        AirFixture::SetUp();
        plug(0);
        plug(1);
    }

    // Transmitter 466 on a channel, heard by receivers 0 and 1, with the
    // full engine.
    std::shared_ptr<ite::sim::TransmitterRc> onAir(int channel)
    {
        // The transmitter and the caller share this engine, so a test can edit or read its record
        // directly, without the return channel.
        auto engine = std::make_shared<ite::sim::TransmitterRc>(466);
        transmitter(466, channel, { { 0, 80 }, { 1, 70 } })->setEngine(engine);
        return engine;
    }

    static void send(int fd, const Bytes& command, uint16_t rxId)
    {
        // A command longer than one frame becomes several, each sent in its own call. 184 bytes is
        // what a 188-byte transport packet holds after its 4-byte header.
        for (const auto& frame : ite::sim::RcFramer(466).split(command, rxId))
            ASSERT_EQ(DTV_SendRC(fd, frame.bytes.data(), 184), ite::kDtvSuccess);
    }
    // The RC packets in the next stretch of the stream; with it, whether
    // video came.
    static std::vector<RcFrame> rcIn(int fd, bool* video = nullptr)
    {
        // Reading consumes the stream. Tests therefore call this once before sending to clear what
        // is waiting, and must take everything they need from one call afterwards.
        const Bytes stream = read(fd, 400 * 188);
        const ite::test::TsAnalyzer ts(stream);
        if (video)
            *video = ts.packets(0x111) > 0;
        std::vector<RcFrame> frames;
        for (const auto& payload : ts.rc()) {
            RcFrame frame;
            frame.bytes = payload;
            frames.push_back(frame);
        }
        return frames;
    }
    // The replies among them (the unasked messages left out), each whole.
    static std::vector<RcReply> replies(const std::vector<RcFrame>& frames, uint16_t rxId)
    {
        std::vector<RcReply> result;
        std::vector<RcFrame> current;
        for (const auto& frame : frames) {
            // Frames for other ids, including the unasked messages sent to 0xFFFF, are skipped, so
            // they may fall between the packets of a reply without breaking it.
            if (frame.receiverId() != rxId)
                continue;
            current.push_back(frame);
            // Packet indexes count from 1, so the last packet's index equals the count.
            if (frame.packetIndex() == frame.packetCount()) {
                // A group that does not join is dropped without a failure here; the tests notice
                // through the number of replies.
                if (auto reply = ite::test::joinReply(current, 466, rxId))
                    result.push_back(*reply);
                // Cleared whether or not the join worked, so leftovers never mix into the next
                // reply.
                current.clear();
            }
        }
        return result;
    }
    // Starts from the record of a fresh engine and changes the frequency alone, so the other
    // parameters in the command are that engine's defaults.
    static Bytes setChannelTo(uint32_t frequency)
    {
        TxRC record = ite::sim::TransmitterRc(466).record();
        record.transmission.parameters.frequency = frequency;
        return ite::test::request(0x0082, ite::test::requestBody(record, 0x0082));
    }
};

TEST_F(TransmitterRcAir, ASetChannelMovesTheTransmitterAfterItsReply)
{
    onAir(4);
    const int old = capture(0, 4);
    // This capture runs from before the move, on a channel with no signal yet, to show that the
    // stream arrives without retuning.
    const int fresh = capture(1, 9);
    rcIn(old);
    EXPECT_TRUE(locked(old));
    EXPECT_FALSE(locked(fresh));

    send(old, setChannelTo(363000), 0); // channel 9
    const auto answered = replies(rcIn(old), 0);
    ASSERT_EQ(answered.size(), 1u) << "the reply still on the old channel";
    // A reply carries its command's code with the top bit set: 0x0082 becomes 0x8082.
    EXPECT_EQ(answered[0].code, 0x8082);
    EXPECT_EQ(answered[0].returnCode, result::kOk);

    // The move waits for this delay on the test clock, which has stood still so far. That is why
    // the reply could still be read on the old channel.
    clock.advance(ite::sim::TransmitterRc::kChannelMoveDelay);
    EXPECT_FALSE(locked(old)) << "the receiver on the old channel loses it";
    EXPECT_TRUE(rcIn(old).empty());
    EXPECT_TRUE(locked(fresh));
    bool video = false;
    rcIn(fresh, &video);
    EXPECT_TRUE(video) << "the capture running there gets it";
    // The unasked message goes out once per period, so one second brings exactly one, now on the
    // new channel only.
    clock.advance(std::chrono::seconds(1));
    const auto announced = rcIn(fresh);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].transmitterId(), 466);
    EXPECT_TRUE(rcIn(old).empty());

    send(fresh, ite::test::request(0x0002), 1);
    const auto parameters = replies(rcIn(fresh), 1);
    ASSERT_EQ(parameters.size(), 1u);
    TxRC parsed;
    ASSERT_TRUE(parameters[0].readInto(parsed));
    EXPECT_EQ(parsed.transmission.parameters.frequency, 363000u);
    // The command set only the frequency; the channel number in the record has followed it.
    EXPECT_EQ(parsed.transmission.parameters.channelNum, 9);
}

TEST_F(TransmitterRcAir, AFrequencyItCannotTakeLeavesItWhereItIs)
{
    const auto engine = onAir(4);
    // Lowers the upper limit so that 411000 lies above what this transmitter accepts.
    engine->edit([](TxRC& r) { r.transmission.capabilities.frequencyMax = 400000; });
    const int fd = capture(0, 4);
    rcIn(fd);
    for (const uint32_t frequency : { 150000u, 365000u, 411000u }) { // off the table, between channels, above
        SCOPED_TRACE(frequency);
        send(fd, setChannelTo(frequency), 0);
        const auto answered = replies(rcIn(fd), 0);
        ASSERT_EQ(answered.size(), 1u);
        EXPECT_EQ(answered[0].returnCode, result::kRejected);
        // An accepted move takes effect only after a delay, so the lock is checked after time has
        // passed; straight after the reply it would prove nothing.
        clock.advance(std::chrono::seconds(1));
        EXPECT_TRUE(locked(fd));
    }
}

TEST_F(TransmitterRcAir, FaultsOfTheReturnChannel)
{
    using Faults = ite::sim::TransmitterFaults;
    // Builds a set of faults from a lambda, so a row names only the fields it changes.
    const auto with = [](auto set) {
        Faults faults;
        set(faults);
        return faults;
    };
    // Losing or withholding a reply does not undo the command: the OSD text still changes when the
    // transmitter is silent. A forced error code does refuse it, so with 9 for every reply the
    // text stays. In the last row the 0 covers 0x0101 alone; 0x0185 still gets 9 and changes
    // nothing.
    const struct {
        const char* name;
        Faults faults;
        std::vector<uint16_t> answered; // reply codes, in order
        // Compared only when the last reply is 0x8101; rows without that reply hold a 0 that is
        // not looked at.
        uint8_t deviceInformationCode;
        bool announces; // the unasked message
        bool osdChanged;
    } cases[] = {
        { "healthy", {}, { 0x8185, 0x8101 }, result::kOk, true, true },
        { "silent", with([](Faults& f) { f.silent = true; }), {}, 0, false, true },
        { "RC packets lost", with([](Faults& f) { f.rcLoss = 1; }), {}, 0, false, true },
        { "one code unanswered", with([](Faults& f) { f.unanswered = { 0x0185 }; }), { 0x8101 }, result::kOk, true,
            true },
        { "nothing answered", with([](Faults& f) { f.answersNothing = true; }), {}, 0, true, true },
        { "a return code for one code", with([](Faults& f) { f.returnCodes[0x0101] = 7; }), { 0x8185, 0x8101 }, 7, true,
            true },
        { "a return code for every reply", with([](Faults& f) { f.returnCode = 9; }), { 0x8185, 0x8101 }, 9, true,
            false },
        { "a return code for one code wins", with([](Faults& f) {
             f.returnCode = 9;
             f.returnCodes[0x0101] = 0;
         }),
            { 0x8185, 0x8101 }, result::kOk, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Receiver and transmitter are made anew for every row, so no unread stream, fault or
        // changed text carries over.
        emulator().removeReceiver(0);
        airspace->remove(466);
        plug(0);
        const auto engine = onAir(6);
        const int fd = capture(0, 6);
        airspace->transmitter(466)->setFaults(c.faults);
        rcIn(fd);
        // Makes an unasked message due before the commands go out, so its presence or absence
        // shows in the same stretch as the replies.
        clock.advance(std::chrono::seconds(1));

        // This is a copy, so the engine's own text changes only if the command is carried out.
        TxRC record = engine->record();
        record.system.osd.text = RCString("changed");
        send(fd, ite::test::request(0x0185, ite::test::requestBody(record, 0x0185)), 0);
        send(fd, ite::test::request(0x0101), 0);
        bool video = false;
        // Replies, video and the unasked message are all judged from this one read.
        const auto frames = rcIn(fd, &video);
        EXPECT_TRUE(video);
        const auto answered = replies(frames, 0);
        std::vector<uint16_t> codes;
        for (const auto& reply : answered)
            codes.push_back(reply.code);
        EXPECT_EQ(codes, c.answered);
        if (!answered.empty() && answered.back().code == 0x8101) {
            EXPECT_EQ(answered.back().returnCode, c.deviceInformationCode);
            EXPECT_FALSE(answered.back().body().empty()) << "a forced code still comes with the data";
        }
        // Receiver id 0xFFFF marks the unasked message, addressed to no single receiver.
        EXPECT_EQ(std::any_of(frames.begin(), frames.end(), [](const RcFrame& f) { return f.receiverId() == 0xFFFF; }),
            c.announces);
        // Asks the engine directly, since in some rows no reply gets through to tell.
        EXPECT_EQ(engine->record().system.osd.text.view() == "changed", c.osdChanged);
    }
}

TEST_F(TransmitterRcAir, DamagedPacketsFailTheirChecksum)
{
    onAir(6);
    const int fd = capture(0, 6);
    ite::sim::TransmitterFaults faults;
    // At 1 the damage hits every packet. Unlike lost packets they still arrive, so the raw frames
    // are checked here and not joined replies.
    faults.rcDamage = 1;
    airspace->transmitter(466)->setFaults(faults);
    send(fd, ite::test::request(0x0400), 0);
    const auto frames = rcIn(fd);
    // Without a minimum, an empty stretch would let the loop below pass with nothing checked.
    ASSERT_GE(frames.size(), 3u) << "the message and the profiles' packets";
    for (const auto& frame : frames)
        EXPECT_FALSE(frame.valid());
}

} // namespace

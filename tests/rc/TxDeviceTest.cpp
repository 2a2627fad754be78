/*
 * Drives one transmitter record through requests, replies and command building, with no device
 * behind it. Replies start as raw bytes, which packetsOf cuts into packets and feed pushes through
 * parse; where only the bookkeeping matters, answer settles a request directly. The record waits
 * for one reply at a time, so a request must be accepted by setWanted before its reply is
 * recorded, and several builders return null until the matching query has been answered. The
 * fixture's manual clock makes expiry and dates exact. The last test parses and builds on two
 * threads over one record.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rc/ChannelTable.h"
#include "rc/RcCredentials.h"
#include "rc/TxDevice.h"
#include "sdk/StreamRecords.h"
#include "tests/rc/RcReplyHarness.h"
#include "tests/support/ManualClock.h"

namespace {

using namespace std::chrono_literals;
using ite::test::Bytes;

constexpr unsigned short kTxID = 466;

// A reply command cut into the packets a transmitter would send.
std::vector<ite::RcPacketBuffer> packetsOf(Bytes command, std::uint16_t txID = kTxID, std::uint8_t returnCode = 0)
{
    // Byte 6 carries the return code and is set before sealing, so that the sealed command holds
    // its final bytes. A 253 placed here comes back out of responseCode once the reply is parsed.
    command[6] = returnCode;
    ite::test::seal(command);

    ite::RcCommand reply;
    reply.bytes() = command;
    // The transmitter id enters the packets through the sequence, not through the command, so the
    // same reply bytes can be sent under a foreign id.
    ite::SendSequence sequence(txID);
    std::vector<ite::RcPacketBuffer> packets;
    reply.mkPackets(sequence, 3, packets);
    return packets;
}

// Parses the packets in the order given, which reassembly of a long reply depends on. Google Test
// allows one stdout capture at a time, so this must not be called while the caller is capturing.
void feed(ite::TxDevice& tx, const std::vector<ite::RcPacketBuffer>& packets)
{
    testing::internal::CaptureStdout(); // the reply dump
    for (const ite::RcPacketBuffer& buffer : packets) {
        ite::RcPacket packet = buffer.packet();
        tx.parse(packet);
    }
    testing::internal::GetCapturedStdout();
}

// The 0x8002 reply: bandwidth 6, frequency 189000 kHz; the rest falls back.
Bytes transmissionParametersReply()
{
    // The frequency is four bytes, high byte first: 0x0002E248 is 189000.
    return ite::test::replyOf(0x8002, { 6, 0x00, 0x02, 0xE2, 0x48, 0, 0, 0, 0 });
}

// Answers a request as if its reply had arrived and parsed.
void answer(ite::TxDevice& tx, unsigned short request, std::uint8_t returnCode = 0)
{
    // resetWanted records a code only if the id matches the awaited one, so the request id is
    // turned into its reply id first, as 0x0001 into 0x8001. A failed assertion here leaves this
    // helper but does not stop the calling test.
    ASSERT_TRUE(tx.setWanted(request));
    tx.resetWanted(ite::RcCommand::in2outID(request), returnCode);
}

class TxDeviceTest : public ::testing::Test {
protected:
    // Declared before tx_, so the manual clock is in place when the device is built and is still
    // there when it is destroyed.
    ite::test::ManualClock clock_;
    ite::TxDevice tx_ { kTxID, 177000 };
};

TEST_F(TxDeviceTest, ConstructionSetsIdFrequencyAndTwentyByteCredentials)
{
    EXPECT_EQ(tx_.txID(), kTxID);
    EXPECT_EQ(tx_.transmission.parameters.frequency, 177000u);
    // The padding belongs to the value: 8 characters and 12 zero bytes make 20, so a comparison
    // with the bare word would fail.
    EXPECT_EQ(tx_.userName.view(), std::string("userName") + std::string(12, '\0'));
    EXPECT_EQ(tx_.password.view(), std::string("qetvbmzx") + std::string(12, '\0'));
    EXPECT_FALSE(tx_.isConfigured());
    EXPECT_EQ(tx_.responsesCount(), 0u);
}

// An expired request is not replaced in one step. The first setWanted after expiry only empties
// the slot and still returns false, so a caller has to ask a second time before its request is
// taken.
TEST_F(TxDeviceTest, OneRequestInFlightUntilItsReplyOrExpiry)
{
    EXPECT_TRUE(tx_.setWanted(0x0101));
    // The slot holds the id of the awaited reply, which is the request id with the top bit set.
    EXPECT_EQ(tx_.wanted(), 0x8101);
    EXPECT_FALSE(tx_.setWanted(0x0001));

    clock_.advance(ite::TxDevice::kWantedExpiry);
    EXPECT_FALSE(tx_.setWanted(0x0001)); // exactly 4.000999999 s: still in flight
    EXPECT_EQ(tx_.wanted(), 0x8101);
    clock_.advance(1ns);
    EXPECT_FALSE(tx_.setWanted(0x0001)); // expired: this call clears the slot
    EXPECT_EQ(tx_.wanted(), 0);
    EXPECT_TRUE(tx_.setWanted(0x0001));
    EXPECT_EQ(tx_.wanted(), 0x8001);

    tx_.resetWanted(0x8101, 0); // a reply nobody waits for any more
    EXPECT_EQ(tx_.responsesCount(), 0u);
    tx_.resetWanted(0x8001, 0);
    EXPECT_EQ(tx_.wanted(), 0);
    EXPECT_EQ(tx_.responsesCount(), 1u);
    // Starts at a value the reply does not carry, so reading 0 proves that responseCode wrote it.
    std::uint8_t code = 99;
    EXPECT_TRUE(tx_.responseCode(0x0001, code));
    EXPECT_EQ(code, 0);
}

// The full round trip: setWanted fills the slot, then parse updates the record, empties the slot
// and stores the code. A return code of 253 does not keep the parameters from being taken over.
TEST_F(TxDeviceTest, AwaitedReplyIsParsedAndRecorded)
{
    ASSERT_TRUE(tx_.setWanted(0x0002));
    feed(tx_, packetsOf(transmissionParametersReply(), kTxID, 253));
    EXPECT_EQ(tx_.transmission.parameters.frequency, 189000u);
    EXPECT_EQ(tx_.wanted(), 0);
    std::uint8_t code = 0;
    ASSERT_TRUE(tx_.responseCode(0x0002, code));
    EXPECT_EQ(code, 253);
    const unsigned short query[] = { 0x0002 };
    EXPECT_TRUE(tx_.hasResponses(query, 1)); // 253 counts as success here...
    EXPECT_FALSE(tx_.supported(0x0002)); // ...but not as supported
    tx_.clearResponse(0x0002);
    EXPECT_EQ(tx_.responsesCount(), 0u);
}

TEST_F(TxDeviceTest, UnwantedReplyIsParsedButNotRecorded)
{
    // The slot waits for 0x8101 while a 0x8002 reply arrives. The new frequency is stored all the
    // same, but the slot stays occupied and no response is counted.
    ASSERT_TRUE(tx_.setWanted(0x0101));
    feed(tx_, packetsOf(transmissionParametersReply()));
    EXPECT_EQ(tx_.transmission.parameters.frequency, 189000u);
    EXPECT_EQ(tx_.responsesCount(), 0u);
    EXPECT_EQ(tx_.wanted(), 0x8101);
}

TEST_F(TxDeviceTest, RepliesOfAnotherTransmitterAreIgnored)
{
    ASSERT_TRUE(tx_.setWanted(0x0002));
    // The id is one off and nothing else differs, so the unchanged frequency and the still pending
    // request come from the id check alone.
    feed(tx_, packetsOf(transmissionParametersReply(), kTxID + 1));
    EXPECT_EQ(tx_.transmission.parameters.frequency, 177000u);
    EXPECT_EQ(tx_.wanted(), 0x8002);
}

TEST_F(TxDeviceTest, LongReplyIsReassembledFromItsPackets)
{
    // A device-information reply long enough for three packets.
    Bytes body;
    // Five texts, each a four-byte length of 80 followed by 80 letters, give a body of 5 * 84 =
    // 420 bytes.
    for (int s = 0; s < 5; ++s) {
        const std::string text(80, static_cast<char>('a' + s));
        body.insert(body.end(), { 0, 0, 0, 80 });
        body.insert(body.end(), text.begin(), text.end());
    }
    const auto packets = packetsOf(ite::test::replyOf(0x8101, body));
    ASSERT_EQ(packets.size(), 3u);
    ASSERT_TRUE(tx_.setWanted(0x0101));
    feed(tx_, packets);
    // An empty slot and a supported request show that the three packets were joined into one
    // accepted reply.
    EXPECT_EQ(tx_.wanted(), 0);
    EXPECT_TRUE(tx_.supported(0x0101));
}

// cmd2update names the next request that still lacks a good answer. A code of 1 leaves it on the
// same query, and a code of 0 moves it on, so the order of the table is the order of the startup.
TEST_F(TxDeviceTest, StartupSequenceAsksEachQueryThenSetsTheDate)
{
    const unsigned short order[] = { 0x0001, 0x0002, 0x0101, 0x0400, 0x0401, 0x0402, 0x0404, 0x0103, 0x0105 };
    for (unsigned short query : order) {
        EXPECT_EQ(tx_.cmd2update(), query);
        answer(tx_, query, 1); // a failure: asked again
        EXPECT_EQ(tx_.cmd2update(), query);
        answer(tx_, query, 0);
    }
    // With the queries done, this call also fills in the date to be sent, which is why the fields
    // are checked only after it.
    EXPECT_EQ(tx_.cmd2update(), 0x0183);
    EXPECT_EQ(tx_.system.dateTime.UTCYear, 2026); // from the manual clock's 2026-01-01
    EXPECT_EQ(tx_.system.dateTime.UTCMonth, 1);
    EXPECT_EQ(tx_.system.dateTime.UTCDay, 1);
    // Here 253 is enough to finish the step, and 0 then means that nothing is left to ask.
    answer(tx_, 0x0183, 253);
    EXPECT_EQ(tx_.cmd2update(), 0);
}

TEST_F(TxDeviceTest, DateTimeZoneFromTheRuntimeLibrary)
{
    EXPECT_FALSE(tx_.prepareDateTime()); // needs the 0x0103 answer first
    answer(tx_, 0x0103);

    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may overwrite or free the storage that getenv
    // points to.
    const std::string restore = saved ? saved : "";
    const struct {
        const char* tz;
        std::uint8_t timeZone;
        std::uint8_t daylight;
        const char* country;
    } cases[] = {
        { "XYZ-1", 0x81, 0, "XYZ" }, // 1 hour east of UTC
        { "EST5", 0x05, 0, "EST" }, // 5 hours west
        { "EST5EDT", 0x05, 1, "EDT" }, // with daylight saving: the second name
        { "UTC0", 0x00, 0, "UTC" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ::setenv("TZ", c.tz, 1);
        // The zone is read again on each call, so a changed TZ shows up without building a new
        // device.
        ASSERT_TRUE(tx_.prepareDateTime());
        const rc::DateTime& dt = tx_.system.dateTime;
        EXPECT_EQ(dt.timeZone, c.timeZone);
        EXPECT_EQ(dt.daylightSavings, c.daylight);
        EXPECT_EQ(std::string(dt.countryCode.begin(), dt.countryCode.end()), c.country);
        EXPECT_EQ(dt.extensionFlag, 0);
        // The hour stays in UTC whatever the zone, so it is 0 in all four cases.
        EXPECT_EQ(dt.UTCHour, 0);
    }
    // An unset TZ and an empty one are different states, so a variable that was missing is removed
    // again instead of being set to an empty text.
    if (saved)
        ::setenv("TZ", restore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A channel can be set only after 0x0001 and 0x0002 are answered and if its frequency lies in the
// reported range. A refused channel returns null and leaves the stored frequency as it was.
TEST_F(TxDeviceTest, SetChannelWithinTheTransmitterRange)
{
    EXPECT_EQ(tx_.mkSetChannel(3), nullptr); // no capabilities known yet
    answer(tx_, 0x0001);
    answer(tx_, 0x0002);
    EXPECT_EQ(tx_.mkSetChannel(3), nullptr); // range 0..0

    tx_.transmission.capabilities.frequencyMin = 177000;
    tx_.transmission.capabilities.frequencyMax = 473000;
    EXPECT_EQ(tx_.mkSetChannel(16), nullptr); // 150000 kHz lies below the range
    EXPECT_EQ(tx_.transmission.parameters.frequency, 177000u);

    // The upper bound is inclusive: channel 15 is 473000 kHz, exactly the maximum.
    const ite::RcCommand* command = tx_.mkSetChannel(15);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(tx_.transmission.parameters.frequency, 473000u);
    // Bytes 4 and 5 hold the command id, high byte first, here 0x0082.
    EXPECT_EQ(command->bytes()[4], 0x00);
    EXPECT_EQ(command->bytes()[5], 0x82);

    // Channel 16 was refused above for its frequency alone; with the minimum lowered to 100000 the
    // same request passes.
    tx_.transmission.capabilities.frequencyMin = 100000;
    ASSERT_NE(tx_.mkSetChannel(16), nullptr);
    EXPECT_EQ(tx_.transmission.parameters.frequency, ite::kNoChannelFrequencyKHz);
}

TEST_F(TxDeviceTest, EncoderChangeNeedsAKnownConfiguration)
{
    EXPECT_EQ(tx_.mkSetEncoderParams(0, 25, 4000), nullptr); // 0x0404 not answered
    answer(tx_, 0x0404);
    const unsigned count = tx_.media.videoEncConfigs.list.size();
    ASSERT_GT(count, 0u);
    // The count is one past the last valid index, so it is refused like an unanswered query.
    EXPECT_EQ(tx_.mkSetEncoderParams(count, 25, 4000), nullptr);

    tx_.media.videoEncConfigs.list[0].frameRateLimit = 30;
    tx_.media.videoEncConfigs.list[0].bitrateLimit = 2000;
    tx_.media.videoEncConfigs.list[0].width = 1280;
    // Values too wide for their fields are cut, not limited: 0x119 (281) becomes 0x19 (25), and
    // 0x12345 (74565) becomes 0x2345 (9029). The width is not an argument and comes from the
    // reported configuration.
    ASSERT_NE(tx_.mkSetEncoderParams(0, 0x119, 0x12345), nullptr);
    EXPECT_EQ(tx_.media.setVideoEncConfig.width, 1280);
    EXPECT_EQ(tx_.media.setVideoEncConfig.frameRateLimit, 0x19); // low 8 bits
    EXPECT_EQ(tx_.media.setVideoEncConfig.bitrateLimit, 0x2345); // low 16 bits
    EXPECT_EQ(tx_.media.videoEncConfigs.list[0].frameRateLimit, 30); // the query's copy is untouched

    ASSERT_NE(tx_.mkSetEncoderParams(0, 0, 0), nullptr); // zero keeps the reported values
    EXPECT_EQ(tx_.media.setVideoEncConfig.frameRateLimit, 30);
    EXPECT_EQ(tx_.media.setVideoEncConfig.bitrateLimit, 2000);
}

// Number 0 addresses the device's own OSD, and a number n from 1 up addresses video source n - 1.
// For a source, the device OSD is copied into the request and the source's token becomes the
// selector.
TEST_F(TxDeviceTest, OsdRequestsCopyTheDeviceOsd)
{
    tx_.system.osd.dateEnable = 1;
    tx_.system.osd.text = RCString("hello");
    tx_.media.videoSrcConfigs.list.reset(1);
    tx_.media.videoSrcConfigs.list[0].token = RCString("src0");
    tx_.media.videoOsd.selector = RCString("keep");

    const ite::RcCommand* device = tx_.mkSetOSD(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->bytes()[5], 0x85);
    EXPECT_EQ(tx_.media.videoOsd.selector.view(), "keep"); // osd 0 prepares nothing

    // Number 1 takes the token of list entry 0.
    ASSERT_NE(tx_.mkSetOSD(1), nullptr);
    EXPECT_EQ(tx_.media.videoOsd.selector.view(), "src0");
    EXPECT_EQ(tx_.media.videoOsd.osd.dateEnable, 1);
    EXPECT_EQ(tx_.media.videoOsd.osd.text.view(), "hello");

    tx_.media.videoOsd.selector = RCString("keep");
    const ite::RcCommand* second = tx_.mkSetOSD(2); // no second source: selector kept
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bytes()[4], 0x04);
    EXPECT_EQ(second->bytes()[5], 0xC0);
    EXPECT_EQ(tx_.media.videoOsd.selector.view(), "keep");
}

TEST_F(TxDeviceTest, StreamGeometryFromTheConfigurations)
{
    tx_.media.videoSrcConfigs.list.reset(1);
    tx_.media.videoSrcConfigs.list[0].boundsWidth = 1920;
    tx_.media.videoSrcConfigs.list[0].boundsHeight = 1080;
    tx_.media.videoSrcConfigs.list[0].maxFrameRate = 25;
    int width = 0, height = 0;
    float fps = 0;
    ASSERT_TRUE(tx_.videoSourceCfg(0, width, height, fps));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(fps, 25.0f);
    // The list has one entry, so index 1 is the first to be refused.
    EXPECT_FALSE(tx_.videoSourceCfg(1, width, height, fps));

    // This list is not reset first, because a fresh record already has one encoder entry.
    rc::VideoEncoderConfig& enc = tx_.media.videoEncConfigs.list[0];
    enc.width = 640, enc.height = 360, enc.frameRateLimit = 30, enc.bitrateLimit = 1500;
    enc.quality = 7, enc.govLength = 60;
    qvcip::LiveStreamConfig config;
    // The two records name things differently: the frame rate limit becomes a float frame rate,
    // the bitrate limit becomes kbps and govLength becomes gopLength.
    ASSERT_TRUE(tx_.videoEncoderCfg(0, config));
    EXPECT_EQ(config.width, 640);
    EXPECT_EQ(config.height, 360);
    EXPECT_EQ(config.framerate, 30.0f);
    EXPECT_EQ(config.bitrateKbps, 1500);
    EXPECT_EQ(config.quality, 7);
    EXPECT_EQ(config.gopLength, 60);
    EXPECT_FALSE(tx_.videoEncoderCfg(tx_.media.videoEncConfigs.list.size(), config));
}

} // namespace

namespace {

// The stream thread parses replies into the record while a host thread
// prepares and builds a channel change from it (run under ThreadSanitizer).
TEST(TxDeviceConcurrency, ParsingAndBuildingDoNotRace)
{
    ite::TxDevice tx(kTxID, 177000);
    // Both answers and the range are in place before the thread starts, since mkSetChannel would
    // return null without them. The replayed reply carries parameters, not capabilities, so it
    // does not disturb the range.
    answer(tx, 0x0001);
    answer(tx, 0x0002);
    tx.transmission.capabilities.frequencyMin = 177000;
    tx.transmission.capabilities.frequencyMax = 473000;
    const auto packets = packetsOf(transmissionParametersReply());

    // The capture starts before the thread does and ends after the join, so no reply dump is
    // printed while stdout is being switched.
    testing::internal::CaptureStdout();
    std::thread stream([&] {
        for (int i = 0; i < 200; ++i)
            for (const ite::RcPacketBuffer& buffer : packets) {
                ite::RcPacket packet = buffer.packet();
                // No request is outstanding, so each replay changes the stored frequency without
                // recording a response.
                tx.parse(packet);
            }
    });
    // The remainder keeps the channel within 0 to 15, all inside the range; 16 would give 150000
    // kHz and a null command.
    for (int i = 0; i < 200; ++i)
        EXPECT_NE(tx.mkSetChannel(static_cast<unsigned>(i % 16)), nullptr);
    // The thread uses tx and packets by reference, so it must end before they go out of scope.
    stream.join();
    testing::internal::GetCapturedStdout();
}

} // namespace

// The return-channel exchange of a receiver: commands split into packets and
// handed to the device, what happens when there is nothing to send or the
// device fails halfway, the operations that wait for a configured
// transmitter, and the start-up exchange that the watchdog runs by itself.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/RxDevice.h"
#include "rc/RcCommand.h"
#include "rc/TxDevice.h"
#include "sim/DriverRequests.h"
#include "tests/device/ReceiverFixture.h"
#include "tests/rc/RcBodyCodec.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTxID = 466;

// A well-formed request of `size` bytes in all, with a recognisable body.
RcCommand requestOf(uint16_t code, std::size_t size)
{
    RcCommand command;
    Bytes& b = command.bytes();
    b.assign(size, 0);
    const auto length = static_cast<uint32_t>(size - 1);
    b[0] = static_cast<uint8_t>(length >> 24);
    b[1] = static_cast<uint8_t>(length >> 16);
    b[2] = static_cast<uint8_t>(length >> 8);
    b[3] = static_cast<uint8_t>(length);
    b[4] = static_cast<uint8_t>(code >> 8);
    b[5] = static_cast<uint8_t>(code);
    b[6] = 0xFF;
    for (std::size_t i = 15; i + 1 < size; ++i)
        b[i] = static_cast<uint8_t>(i);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        sum += b[i];
    b.back() = static_cast<uint8_t>(sum);
    return command;
}

uint16_t field(const Bytes& packet, std::size_t offset)
{
    return static_cast<uint16_t>(packet[offset] << 8 | packet[offset + 1]);
}

// The code of every command a receiver sent, in order: read from the first
// packet of each.
std::vector<uint16_t> sentCodes(const sim::Receiver& node)
{
    std::vector<uint16_t> codes;
    for (const sim::SentRc& sent : node.state().sentRc) {
        if (sent.bytes.size() == 184 && field(sent.bytes, 7) == 1)
            codes.push_back(field(sent.bytes, 13 + 4));
    }
    return codes;
}

std::size_t timesSent(const sim::Receiver& node, uint16_t code)
{
    const std::vector<uint16_t> codes = sentCodes(node);
    return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
}

// A receiver opened and streaming from transmitter 466 on channel 0, driven
// from the test thread alone on the manual clock: only the receiver's own
// pauses move it.
class RcExchangeDirect : public test::AirFixture {
protected:
    void SetUp() override
    {
        AirFixture::SetUp();
        node = plug(0);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(rx.open());
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStdout();
        rx.lockAndStart(0, kTxID);
        ::testing::internal::GetCapturedStdout();
        start = clock.steadyNow();
    }

    void TearDown() override
    {
        rx.close();
        AirFixture::TearDown();
    }

    std::chrono::nanoseconds elapsed() { return clock.steadyNow() - start; }

    std::shared_ptr<sim::Receiver> node;
    RxDevice rx{0};
    std::chrono::steady_clock::time_point start;
};

TEST_F(RcExchangeDirect, NothingToSendFailsAfterSixteenPauses)
{
    RcCommand malformed;
    malformed.bytes() = {0, 0, 0, 6, 0, 1, 0xFF, 0};
    RcCommand good = requestOf(0x0101, 30);
    RxDevice idle(1); // no transmitter, no chip
    struct Case {
        const char* what;
        RxDevice* receiver;
        RcCommand* command;
    };
    const Case cases[] = {
        {"no command", &rx, nullptr},
        {"malformed command", &rx, &malformed},
        {"no transmitter", &idle, &good},
    };
    for (const Case& c : cases) {
        const auto before = clock.steadyNow();
        EXPECT_FALSE(c.receiver->sendRC(c.command, 16)) << c.what;
        EXPECT_EQ(clock.steadyNow() - before, 4s) << c.what;
    }
    EXPECT_TRUE(node->state().sentRc.empty());
}

TEST_F(RcExchangeDirect, ALongCommandGoesOutAsThreePacketsInOneSequence)
{
    RcCommand command = requestOf(0x0484, 400);
    ASSERT_TRUE(command.isWellFormed());
    ASSERT_TRUE(rx.sendRC(&command));
    EXPECT_EQ(elapsed(), 0ns);
    EXPECT_EQ(rx.transmitter()->wanted(), 0x8484);

    const auto sent = node->state().sentRc;
    ASSERT_EQ(sent.size(), 3u);
    const uint16_t payloads[] = {169, 169, 62};
    Bytes joined;
    for (uint16_t i = 0; i < 3; ++i) {
        const Bytes& p = sent[i].bytes;
        ASSERT_EQ(p.size(), 184u);
        EXPECT_EQ(p[0], '#');
        EXPECT_EQ(field(p, 1), 0); // receiver id
        EXPECT_EQ(field(p, 3), kTxID);
        EXPECT_EQ(field(p, 5), 3);
        EXPECT_EQ(field(p, 7), i + 1);
        EXPECT_EQ(field(p, 9), i + 1); // the transmitter's first packets
        ASSERT_EQ(field(p, 11), payloads[i]);
        EXPECT_EQ(p[183], 0x0D);
        EXPECT_TRUE(RcPacket(p.data(), 184).isValid());
        joined.insert(joined.end(), p.begin() + 13, p.begin() + 13 + payloads[i]);
        EXPECT_EQ(sent[i].frequencyKHz, 177000u);
    }
    EXPECT_EQ(joined, command.bytes());

    // Its reply has not come: the next command waits for the slot.
    RcCommand next = requestOf(0x0002, 30);
    EXPECT_FALSE(rx.sendRC(&next));
    EXPECT_EQ(elapsed(), 250ms);
    EXPECT_EQ(node->state().sentRc.size(), 3u);
}

TEST_F(RcExchangeDirect, ADeviceErrorEndsTheCommandAtThatPacket)
{
    sim::Faults faults;
    faults.failAfter = sim::Faults::FailAfter{sim::request::kSendRc, 1, EIO};
    node->setFaults(faults);
    RcCommand command = requestOf(0x0484, 400);
    // Handed to the device, as far as the device took it.
    EXPECT_TRUE(rx.sendRC(&command));
    EXPECT_EQ(node->state().sentRc.size(), 1u);
    node->setFaults({});

    // The request stays in flight until its slot expires after 4.001 s.
    RcCommand next = requestOf(0x0002, 30);
    EXPECT_FALSE(rx.sendRC(&next, 16));
    EXPECT_EQ(elapsed(), 4s);
    EXPECT_TRUE(rx.sendRC(&next, 16));
    EXPECT_EQ(elapsed(), 4500ms);
    const auto sent = node->state().sentRc;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(field(sent[1].bytes, 9), 4); // numbered after all three of the failed command
    EXPECT_EQ(rx.transmitter()->wanted(), 0x8002);
}

TEST_F(RcExchangeDirect, AnUnconfiguredTransmitterIsNotAskedAnything)
{
    qvcip::LiveStreamConfig config;
    config.framerate = 25;
    config.bitrateKbps = 3000;
    EXPECT_FALSE(rx.changeChannel(3));
    EXPECT_FALSE(rx.setEncoderParams(0, config));
    EXPECT_FALSE(rx.getEncoderParams(0, config));
    EXPECT_EQ(config.width, 0);
    rx.updateOSD();
    rx.processRcQueue();
    EXPECT_EQ(elapsed(), 0ns);
    EXPECT_TRUE(node->state().sentRc.empty());

    struct Case {
        unsigned int encoder;
        int width;
        int height;
    };
    for (const Case c : {Case{0, 1920, 1080}, Case{1, 640, 360}, Case{2, 1920, 1080}}) {
        int width = 0, height = 0;
        float frameRate = 0;
        rx.resolution(c.encoder, width, height, frameRate);
        EXPECT_EQ(width, c.width) << c.encoder;
        EXPECT_EQ(height, c.height) << c.encoder;
        EXPECT_EQ(frameRate, 30.0f) << c.encoder;
    }
}

// Receivers left to their watchdogs, with transmitters that answer.
class RxRcExchange : public test::ReceiverFixture {
protected:
    // The transmitter's capabilities and configurations, as replies: a
    // frequency range, one video source and one video encoder.
    void describe(test::ScriptedRcEngine& engine)
    {
        TxRC record;
        record.transmission.capabilities.frequencyMin = 150000;
        record.transmission.capabilities.frequencyMax = 500000;
        record.media.videoSrcConfigs.list.reset(1);
        record.media.videoSrcConfigs.list[0].boundsWidth = 1280;
        record.media.videoSrcConfigs.list[0].boundsHeight = 720;
        record.media.videoSrcConfigs.list[0].maxFrameRate = 25;
        record.media.videoSrcConfigs.extensionFlag = 1; // carries the frame rate
        record.media.videoEncConfigs.list.reset(1);
        record.media.videoEncConfigs.list[0].width = 1280;
        record.media.videoEncConfigs.list[0].height = 720;
        record.media.videoEncConfigs.list[0].frameRateLimit = 25;
        record.media.videoEncConfigs.list[0].bitrateLimit = 4000;
        for (const uint16_t reply : {0x8001, 0x8402, 0x8404})
            engine.reply(static_cast<uint16_t>(reply & 0x7FFF),
                         sim::RcFramer::command(reply, 0, test::encodeBody(record, reply)));
        // The changes are acknowledged.
        for (const uint16_t request : {0x0082, 0x0185, 0x04C0, 0x0484})
            engine.reply(request, sim::RcFramer::command(RcCommand::in2outID(request), 0));
    }
};

TEST_F(RxRcExchange, TheStartUpExchangeRunsByItselfThroughTheDevice)
{
    const auto tx = beacon(kTxID, 2, {{0, 80}});
    describe(engine(kTxID));
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    const auto node = emulator().receiver(0);
    EXPECT_EQ(sentCodes(*node), std::vector<uint16_t>(std::begin(kStartUpQueries), std::end(kStartUpQueries)));

    int width = 0, height = 0;
    float frameRate = 0;
    rx->resolution(0, width, height, frameRate);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(frameRate, 25.0f);
    rx->resolution(1, width, height, frameRate); // no second source: built in
    EXPECT_EQ(width, 640);
    qvcip::LiveStreamConfig config;
    ASSERT_TRUE(rx->getEncoderParams(0, config));
    EXPECT_EQ(config.bitrateKbps, 4000);
    EXPECT_EQ(config.framerate, 25.0f);
    config.framerate = 15.9f;
    EXPECT_TRUE(rx->setEncoderParams(0, config));
    EXPECT_FALSE(rx->setEncoderParams(1, config)); // no such encoder
    EXPECT_EQ(timesSent(*node, 0x0484), 1u);

    // Told to move, the transmitter goes; the watchdog finds it there.
    engine(kTxID).onRequest(0x0082, [](sim::Transmitter& moved) { moved.setChannel(5, 100ms); });
    ASSERT_TRUE(rx->changeChannel(5));
    EXPECT_TRUE(eventually([&] { return rx->channel() == 5 && streamingFrom(rx, kTxID) && configured(rx); }));
    EXPECT_EQ(tx->channel(), 5);
}

// Replies taken off the RC queue by the watchdog's identity check reach the
// transmitter object, as those the stream reader drains do.
TEST_F(RxRcExchange, RepliesTakenByTheIdentityCheckAreNotLost)
{
    beacon(kTxID, 2, {{0, 80}});
    describe(engine(kTxID));
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    // No stream reader drains the queue here: the watchdog alone takes the
    // replies. Each command waits up to 4 s for the reply to the one before.
    rx->updateOSD();
    const auto node = emulator().receiver(0);
    EXPECT_EQ(timesSent(*node, 0x0185), 1u);
    EXPECT_EQ(timesSent(*node, 0x04C0), 2u);
    const auto tx = rx->transmitter();
    ASSERT_TRUE(eventually([&] { return tx->wanted() == 0; }));
    uint8_t returnCode = 0xFF;
    EXPECT_TRUE(tx->responseCode(0x0185, returnCode));
    EXPECT_TRUE(tx->responseCode(0x04C0, returnCode));
}

// The stream reader draining the queue while the start-up exchange runs:
// replies of two packets each are taken by both, and none is lost, so no
// query has to be asked twice.
TEST_F(RxRcExchange, TwoDrainsShareTheQueueWithoutLosingReplies)
{
    beacon(kTxID, 2, {{0, 80}});
    test::ScriptedRcEngine& scripted = engine(kTxID);
    describe(scripted);
    const Bytes longBody(200, 0);
    for (const uint16_t query : kStartUpQueries)
        scripted.reply(query, sim::RcFramer::command(RcCommand::in2outID(query), 0, longBody));
    const auto rx = watched(0);
    std::atomic<bool> done{false};
    std::thread streamReader([&] {
        while (!done.load()) {
            rx->processRcQueue();
            std::this_thread::sleep_for(100us);
        }
    });
    const bool configuredInTime = eventually([&] { return configured(rx); });
    done.store(true);
    streamReader.join();
    ASSERT_TRUE(configuredInTime);
    for (const uint16_t query : kStartUpQueries)
        EXPECT_EQ(timesSent(*emulator().receiver(0), query), 1u) << query;
}

// A start-up exchange that gives up after its 30 s is taken up again by a
// later watchdog cycle, with the same transmitter object.
TEST_F(RxRcExchange, AnUnfinishedStartUpExchangeIsResumed)
{
    const auto tx = beacon(kTxID, 2, {{0, 80}});
    sim::TransmitterFaults faults;
    faults.unanswered = {0x0101};
    tx->setFaults(faults);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID); }));
    const auto first = rx->transmitter();
    pass(40s);
    EXPECT_FALSE(configured(rx));
    // Asked again each time its slot expired.
    EXPECT_GE(timesSent(*emulator().receiver(0), 0x0101), 5u);

    tx->setFaults({});
    ASSERT_TRUE(eventually([&] { return configured(rx); }));
    EXPECT_EQ(rx->transmitter(), first);
    EXPECT_EQ(out.count("Found camera"), 1u);
}

} // namespace

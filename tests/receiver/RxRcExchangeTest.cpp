// The return-channel exchange of a receiver: commands split into packets and
// handed to the device, what happens when there is nothing to send or the
// device fails halfway, the operations that wait for a configured
// transmitter, and the start-up exchange that the watchdog runs by itself.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rc/RcCommand.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "sim/DriverRequests.h"
#include "sim/TransmitterRc.h"
#include "tests/support/RcCommandBytes.h"
#include "tests/support/ReceiverFixture.h"
#include "tests/support/SentCommands.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using test::sentCodes;
using test::timesSent;

constexpr uint16_t kTxID = 466;

// A well-formed request of `size` bytes in all, with a recognisable body.
RcCommand requestOf(uint16_t code, std::size_t size)
{
    RcCommand command;
    Bytes& b = command.bytes();
    b = test::commandOfSize(code, size);
    b[6] = 0xFF;
    for (std::size_t i = 15; i + 1 < size; ++i)
        b[i] = static_cast<uint8_t>(i);
    test::seal(b);
    return command;
}

uint16_t field(const Bytes& packet, std::size_t offset)
{
    return static_cast<uint16_t>(packet[offset] << 8 | packet[offset + 1]);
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
    RxDevice rx { 0 };
    std::chrono::steady_clock::time_point start;
};

TEST_F(RcExchangeDirect, NothingToSendFailsAfterSixteenPauses)
{
    RcCommand malformed;
    malformed.bytes() = { 0, 0, 0, 6, 0, 1, 0xFF, 0 };
    RcCommand good = requestOf(0x0101, 30);
    RxDevice idle(1); // no transmitter, no chip
    struct Case {
        const char* what;
        RxDevice* receiver;
        RcCommand* command;
    };
    const Case cases[] = {
        { "no command", &rx, nullptr },
        { "malformed command", &rx, &malformed },
        { "no transmitter", &idle, &good },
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
    const uint16_t payloads[] = { 169, 169, 62 };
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
    faults.failAfter = sim::Faults::FailAfter { sim::request::kSendRc, 1, EIO };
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
    for (const Case c : { Case { 0, 1920, 1080 }, Case { 1, 640, 360 }, Case { 2, 1920, 1080 } }) {
        int width = 0, height = 0;
        float frameRate = 0;
        rx.resolution(c.encoder, width, height, frameRate);
        EXPECT_EQ(width, c.width) << c.encoder;
        EXPECT_EQ(height, c.height) << c.encoder;
        EXPECT_EQ(frameRate, 30.0f) << c.encoder;
    }
}

// Receivers left to their watchdogs, with transmitters that answer.
using RxRcExchange = test::ReceiverFixture;

TEST_F(RxRcExchange, TheStartUpExchangeRunsByItselfThroughTheDevice)
{
    const auto tx = beacon(kTxID, 2, { { 0, 80 } });
    auto engine = std::make_shared<sim::TransmitterRc>(kTxID);
    tx->setEngine(engine);
    const TxRC record = engine->record();
    const rc::VideoSourceConfig& source = record.media.videoSrcConfigs.list[1];
    const rc::VideoEncoderConfig& encoder = record.media.videoEncConfigs.list[0];

    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    const auto node = emulator().receiver(0);
    EXPECT_EQ(sentCodes(*node), std::vector<uint16_t>(std::begin(kStartUpQueries), std::end(kStartUpQueries)));

    int width = 0, height = 0;
    float frameRate = 0;
    rx->resolution(1, width, height, frameRate);
    EXPECT_EQ(width, source.boundsWidth);
    EXPECT_EQ(height, source.boundsHeight);
    EXPECT_EQ(frameRate, source.maxFrameRate);
    qvcip::LiveStreamConfig config;
    ASSERT_TRUE(rx->getEncoderParams(0, config));
    EXPECT_EQ(config.width, encoder.width);
    EXPECT_EQ(config.bitrateKbps, encoder.bitrateLimit);
    config.framerate = 15.9f;
    config.bitrateKbps = 1500;
    ASSERT_TRUE(rx->setEncoderParams(0, config));
    ASSERT_TRUE(eventually([&] { return engine->record().media.videoEncConfigs.list[0].bitrateLimit == 1500; }));
    EXPECT_EQ(engine->record().media.videoEncConfigs.list[0].frameRateLimit, 15);
    EXPECT_FALSE(rx->setEncoderParams(7, config)); // no such encoder

    // Told to move, the transmitter goes; the watchdog finds it there.
    ASSERT_TRUE(rx->changeChannel(5));
    EXPECT_TRUE(eventually([&] { return rx->channel() == 5 && streamingFrom(rx, kTxID) && configured(rx); }));
    EXPECT_EQ(tx->channel(), 5);
    EXPECT_STREQ(rx->getCameraInfo().auxiliaryData, "0,466,237000");
}

// Replies taken off the RC queue by the watchdog's identity check reach the
// transmitter object, as those the stream reader drains do.
TEST_F(RxRcExchange, RepliesTakenByTheIdentityCheckAreNotLost)
{
    beacon(kTxID, 2, { { 0, 80 } });
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    // No stream reader drains the queue here, and a single attempt does not
    // either: the watchdog alone takes the reply.
    const auto tx = rx->transmitter();
    {
        std::lock_guard commandLock(tx->commandMutex());
        ASSERT_TRUE(rx->sendRC(tx->mkSetOSD(0)));
    }
    EXPECT_EQ(timesSent(*emulator().receiver(0), 0x0185), 1u);
    ASSERT_TRUE(eventually([&] { return tx->wanted() == 0; }));
    uint8_t returnCode = 0xFF;
    EXPECT_TRUE(tx->responseCode(0x0185, returnCode));
}

// A commit while frames keep coming, so that no stream reader drains the RC
// queue: each command parses the reply to the one before itself instead of
// waiting for the watchdog's next look, 3 s away.
TEST_F(RxRcExchange, CommandsInARowEachTakeTheReplyToThePreviousOne)
{
    beacon(kTxID, 2, { { 0, 80 } });
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    const auto start = Clock::get().steadyNow();
    rx->updateOSD();
    EXPECT_TRUE(rx->changeChannel(2)); // the one it is on: it stays
    const auto took = Clock::get().steadyNow() - start;
    // Four requests, each sent once its predecessor was answered, a few
    // 250 ms pauses each at most.
    EXPECT_LT(took, 3s) << std::chrono::duration<double>(took).count() << " s";
    const auto node = emulator().receiver(0);
    EXPECT_EQ(timesSent(*node, 0x0185), 1u);
    EXPECT_EQ(timesSent(*node, 0x04C0), 2u);
    EXPECT_EQ(timesSent(*node, 0x0082), 1u);
    const auto tx = rx->transmitter();
    uint8_t returnCode = 0xFF;
    EXPECT_TRUE(tx->responseCode(0x0185, returnCode));
    EXPECT_TRUE(tx->responseCode(0x04C0, returnCode));
}

// The stream reader draining the queue while the start-up exchange runs:
// replies of two packets each are taken by both, and none is lost, so no
// query has to be asked twice.
TEST_F(RxRcExchange, TwoDrainsShareTheQueueWithoutLosingReplies)
{
    script(*beacon(kTxID, 2, { { 0, 80 } }), Bytes(200, 0));
    const auto rx = watched(0);
    std::atomic<bool> done { false };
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
    const auto tx = beacon(kTxID, 2, { { 0, 80 } });
    sim::TransmitterFaults faults;
    faults.unanswered = { 0x0101 };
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

// Commands to one transmitter built and sent one at a time: host threads
// changing settings at once, and a change while the start-up exchange runs,
// each command reaching the transmitter whole and as it was built.

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "tests/support/RcQueueDrain.h"
#include "tests/support/ReceiverFixture.h"
#include "tests/support/RecordingRcEngine.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;
using Received = test::RecordingRcEngine::Received;

constexpr uint16_t kTxID = 466;
constexpr int kChannel = 2;

class RxRcCommands : public test::ReceiverFixture {
protected:
    void SetUp() override
    {
        ReceiverFixture::SetUp();
        recorder = std::make_shared<test::RecordingRcEngine>(kTxID);
        beacon(kTxID, kChannel, { { 0, 80 } })->setEngine(recorder);
    }
    void TearDown() override
    {
        drain.reset();
        ReceiverFixture::TearDown();
    }

    void startDrain(const std::shared_ptr<RxDevice>& rx)
    {
        drain = std::make_unique<test::RcQueueDrain>([rx] { return rx; });
    }

    // Every command that arrived was answered as done, and none was cut
    // short or damaged on the way.
    void expectAllWholeAndAccepted()
    {
        EXPECT_EQ(recorder->strayPackets(), 0u);
        for (const Received& r : recorder->received()) {
            EXPECT_EQ(r.returnCode, std::optional<uint8_t>(0)) << std::hex << r.code;
            EXPECT_TRUE(test::RecordingRcEngine::decode(r)) << std::hex << r.code;
        }
    }

    std::shared_ptr<test::RecordingRcEngine> recorder;
    std::unique_ptr<test::RcQueueDrain> drain;
};

std::vector<Received> since(const std::vector<Received>& all, std::size_t first)
{
    return { all.begin() + static_cast<std::ptrdiff_t>(first), all.end() };
}

TEST_F(RxRcCommands, ChangesFromThreeThreadsEachArriveOnceAsBuilt)
{
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    startDrain(rx);
    const std::size_t before = recorder->received().size();

    qvcip::LiveStreamConfig config;
    config.framerate = 20;
    config.bitrateKbps = 2500;
    std::atomic<int> sent { 0 };
    {
        std::jthread osd([&] { rx->updateOSD(); });
        // The channel it is on: the transmitter takes it and stays.
        std::jthread channel([&] { sent += rx->changeChannel(kChannel); });
        std::jthread encoder([&] { sent += rx->setEncoderParams(0, config); });
    }
    EXPECT_EQ(sent.load(), 2);
    ASSERT_TRUE(eventually([&] { return rx->transmitter()->wanted() == 0; }));

    std::vector<Received> got = since(recorder->received(), before);
    std::vector<uint16_t> codes;
    for (const Received& r : got)
        codes.push_back(r.code);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<uint16_t> { 0x0082, 0x0185, 0x0484, 0x04C0, 0x04C0 }));
    expectAllWholeAndAccepted();

    std::vector<std::string> osdSelectors;
    for (const Received& r : got) {
        const auto record = test::RecordingRcEngine::decode(r);
        ASSERT_TRUE(record) << std::hex << r.code;
        if (r.code == 0x0082) {
            EXPECT_EQ(record->transmission.parameters.frequency, 201000u);
        }
        if (r.code == 0x0484) {
            EXPECT_EQ(record->media.setVideoEncConfig.token.view(), "vec_1");
            EXPECT_EQ(record->media.setVideoEncConfig.frameRateLimit, 20);
            EXPECT_EQ(record->media.setVideoEncConfig.bitrateLimit, 2500);
        }
        if (r.code == 0x04C0) {
            osdSelectors.emplace_back(record->media.videoOsd.selector.view());
        }
    }
    std::sort(osdSelectors.begin(), osdSelectors.end());
    EXPECT_EQ(osdSelectors, (std::vector<std::string> { "vsc_1", "vsc_2" }));
    EXPECT_EQ(recorder->transmitter().record().media.videoEncConfigs.list[0].bitrateLimit, 2500);
}

// A host thread changing the display over and over while the watchdog runs
// the start-up exchange, and a second run of that exchange started by a host
// thread: nothing goes out for the host until the transmitter is configured,
// and whatever goes out arrives whole.
TEST_F(RxRcCommands, AChangeDuringTheStartUpExchangeWaitsAndArrivesWhole)
{
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID); }));
    startDrain(rx);
    {
        std::jthread host([&] {
            // Until a round has been asked for with the transmitter
            // configured; the round before may have caught it too.
            for (bool done = false; !done;) {
                done = configured(rx);
                rx->updateOSD();
                std::this_thread::sleep_for(1ms);
            }
        });
        std::jthread secondRun([&] { rx->configureTx(); });
    }
    ASSERT_TRUE(eventually([&] { return rx->transmitter()->wanted() == 0; }));

    const std::vector<Received> all = recorder->received();
    const std::vector<uint16_t> startUp(std::begin(kStartUpQueries), std::end(kStartUpQueries));
    const auto isStartUp
        = [&](uint16_t code) { return std::find(startUp.begin(), startUp.end(), code) != startUp.end(); };
    const auto firstChange
        = std::find_if(all.begin(), all.end(), [&](const Received& r) { return !isStartUp(r.code); });
    // Every query was asked before the first change went out.
    for (const uint16_t query : startUp)
        EXPECT_NE(
            std::find_if(all.begin(), firstChange, [&](const Received& r) { return r.code == query; }), firstChange)
            << std::hex << query;
    std::vector<uint16_t> changes;
    for (auto it = firstChange; it != all.end(); ++it)
        if (!isStartUp(it->code))
            changes.push_back(it->code);
    const std::vector<uint16_t> round { 0x0185, 0x04C0, 0x04C0 };
    std::vector<uint16_t> twoRounds = round;
    twoRounds.insert(twoRounds.end(), round.begin(), round.end());
    EXPECT_TRUE(changes == round || changes == twoRounds) << changes.size();
    expectAllWholeAndAccepted();
}

} // namespace

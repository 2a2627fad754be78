// Transmitters lost by a streaming receiver because they moved to another
// channel or faded below the minimum strength, during the start-up exchange
// or after it: how soon the receiver streams from them again, and which
// channels it tries first. On a clock five times faster than real time, so
// that the bounds hold on a loaded machine and under the sanitizers.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/TransmitterFaults.h"
#include "tests/support/ReceiverFixture.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

// Video flows again this soon after the transmitter moved or came back.
constexpr auto kBackWithin = 7s;
// After a search that found only a faded transmitter, a channel test of its
// channel and a margin: a receiver that waits out its pause before it looks
// again takes a whole cycle more.
constexpr auto kBackAfterFade = std::chrono::milliseconds(RxDevice::kListenMs) + 2s;

constexpr int kSlowerClock = 5;
constexpr uint16_t kTx = 7;
constexpr int kChannel = 2;
constexpr int kMovedTo = 5;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class MovingTransmitter : public test::ReceiverFixture {
protected:
    MovingTransmitter()
        : ReceiverFixture(kSlowerClock)
    {
    }

    // A transmitter with video, heard well by receiver 0, announcing itself
    // often enough for every channel test to hear it.
    std::shared_ptr<sim::Transmitter> onAir(int channel)
    {
        auto tx = transmitter(kTx, channel, { { 0, 80 } });
        tx->setRcPeriod(250ms);
        return tx;
    }
    bool videoFrom(const std::shared_ptr<RxDevice>& rx)
    {
        return streamingFrom(rx, kTx) && rx->reader()->getPacket(kVideoPid0, 20ms) != nullptr;
    }
    // Waits for a lock on the transmitter after the foundBefore ones, with
    // video; the time that took since `since`.
    std::chrono::steady_clock::duration backAfter(
        const std::shared_ptr<RxDevice>& rx, std::size_t foundBefore, std::chrono::steady_clock::time_point since)
    {
        EXPECT_TRUE(eventually([&] { return out.count("Found camera") > foundBefore && videoFrom(rx); }));
        return Clock::get().steadyNow() - since;
    }
};

// A transmitter that moves while its start-up queries wait for replies, or
// just after they were answered: the receiver streams from it on its new
// channel within the bound, not a stall limit or a cycle later.
class MovingTransmitterAt : public MovingTransmitter, public ::testing::WithParamInterface<bool> { };

TEST_P(MovingTransmitterAt, IsFoundAgainOnItsNewChannelSoon)
{
    const bool duringExchange = GetParam();
    auto tx = onAir(kChannel);
    if (duringExchange) {
        // It answers nothing, so the exchange goes on until it ends.
        sim::TransmitterFaults mute;
        mute.answersNothing = true;
        tx->setFaults(mute);
    }
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return videoFrom(rx) && (duringExchange || configured(rx)); }));
    const std::size_t foundBefore = out.count("Found camera");
    const auto moved = Clock::get().steadyNow();
    tx->setChannel(kMovedTo);
    const auto back = backAfter(rx, foundBefore, moved);
    EXPECT_LE(back, kBackWithin);
    EXPECT_EQ(rx->channel(), kMovedTo);
    RecordProperty("backSeconds", std::to_string(seconds(back)));
}

std::string exchangeTime(const ::testing::TestParamInfo<bool>& during)
{
    return during.param ? "DuringTheStartUpExchange" : "JustAfterTheStartUpExchange";
}

INSTANTIATE_TEST_SUITE_P(Moved, MovingTransmitterAt, ::testing::Values(true, false), exchangeTime);

// A fade below the minimum strength for half a minute: the receiver looks at
// the channel while it waits between its searches, and streams again soon
// after the signal is back, without waiting out its pause.
TEST_F(MovingTransmitter, IsStreamedAgainSoonAfterAThirtySecondFade)
{
    auto tx = onAir(kChannel);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return videoFrom(rx) && configured(rx); }));
    const std::size_t foundBefore = out.count("Found camera");
    tx->fade(0, 50, 0s);
    ASSERT_TRUE(out.waitFor("[search] Rx: 0; Search failed\n"));
    pass(30s);
    // Just after a search failed, when a whole pause would follow.
    const std::size_t failed = out.count("Search failed");
    ASSERT_TRUE(eventually([&] { return out.count("Search failed") > failed; }));
    const auto restored = Clock::get().steadyNow();
    tx->fade(0, 90, 0s);
    const auto back = backAfter(rx, foundBefore, restored);
    EXPECT_LE(back, kBackAfterFade);
    EXPECT_EQ(rx->channel(), kChannel);
    RecordProperty("backSeconds", std::to_string(seconds(back)));
}

// The channels a lost transmitter was last heard on come first, the latest
// first, before the table in its order.
TEST_F(MovingTransmitter, ItsLastChannelsAreTriedFirstLatestFirst)
{
    constexpr int kFirst = 9;
    constexpr int kThen = 12;
    auto tx = onAir(kFirst);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return videoFrom(rx) && configured(rx); }));
    std::size_t foundBefore = out.count("Found camera");
    tx->setChannel(kThen);
    backAfter(rx, foundBefore, Clock::get().steadyNow());
    ASSERT_TRUE(eventually([&] { return configured(rx); }));
    ASSERT_EQ(rx->channel(), kThen);

    const auto node = emulator().receiver(0);
    node->edit([](sim::ReceiverState& state) { state.events.clear(); });
    foundBefore = out.count("Found camera");
    tx->fade(0, 50, 0s);
    ASSERT_TRUE(out.waitFor("[search] Rx: 0; Search failed\n"));
    const std::vector<uint32_t> tuned = tunings(*node);
    ASSERT_GE(tuned.size(), 3u);
    EXPECT_EQ(tuned[0], 399000u);
    EXPECT_EQ(tuned[1], 363000u);
    EXPECT_EQ(tuned[2], 177000u);

    tx->fade(0, 90, 0s);
    backAfter(rx, foundBefore, Clock::get().steadyNow());
    EXPECT_EQ(rx->channel(), kThen);
}

} // namespace

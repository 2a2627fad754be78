// Receivers left to their watchdogs on the emulated air: finding and locking
// a transmitter, hints, sharing a transmitter, and recovering from each fault
// a receiver meets in the field.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "rc/TxDevice.h"
#include "receiver/RxHintManager.h"
#include "sim/TransmitterFaults.h"
#include "tests/support/ReceiverFixture.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

using RxWatchDog = test::ReceiverFixture;

std::string found(int rx, int tx)
{
    return "[search] Rx " + std::to_string(rx) + "; Found camera " + std::to_string(tx) + " FINAL\n";
}

std::string searchFailed(int rx)
{
    return "[search] Rx: " + std::to_string(rx) + "; Search failed\n";
}

TEST_F(RxWatchDog, FindsTheTransmitterOnItsChannelAndLocksIt)
{
    beacon(466, 3, { { 2, 80 } });
    const auto rx = watched(2);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 466); }));
    EXPECT_TRUE(out.waitFor(found(2, 466)));
    EXPECT_EQ(rx->channel(), 3);
    EXPECT_TRUE(rx->watchDogRunning());
    EXPECT_STREQ(rx->getCameraInfo().auxiliaryData, "2,466,213000");
    const sim::ReceiverState state = emulator().receiver(2)->state();
    EXPECT_TRUE(state.capturing);
    EXPECT_EQ(state.tuning.frequencyKHz, 213000u);
    // A healthy receiver keeps its transmitter cycle after cycle.
    pass(10s);
    EXPECT_TRUE(streamingFrom(rx, 466));
    EXPECT_EQ(out.count("Found camera"), 1u);
}

TEST_F(RxWatchDog, AHintIsTriedFirstAndOnlyOnce)
{
    beacon(5, 1, { { 0, 80 } });
    beacon(9, 6, { { 0, 80 } });
    rxHintManager.addHint(0, 9, 6);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 9); }));
    EXPECT_TRUE(rxHintManager.getHintsByRx(0).front().used);

    // Given up by the host's stream reader: the next search walks the table
    // and finds the lower channel first.
    rx->shutdown();
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 5); }));
    EXPECT_EQ(rx->channel(), 1);
}

TEST_F(RxWatchDog, AHintWhoseChannelCarriesAnotherTransmitterIsUsedUp)
{
    beacon(5, 4, { { 0, 80 } });
    rxHintManager.addHint(0, 8, 4);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 5); }));
    EXPECT_TRUE(rxHintManager.getHintsByRx(0).front().used);
    EXPECT_EQ(rx->channel(), 4);
}

TEST_F(RxWatchDog, TwoReceiversHearingOneTransmitterShareItNot)
{
    beacon(7, 0, { { 0, 80 }, { 1, 85 } });
    const auto rx0 = watched(0);
    const auto rx1 = watched(1);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx0, 7) || streamingFrom(rx1, 7); }));
    const auto& winner = rx0->hasCamera() ? rx0 : rx1;
    const auto& loser = rx0->hasCamera() ? rx1 : rx0;
    EXPECT_TRUE(out.waitFor(searchFailed(loser->rxID())));
    EXPECT_TRUE(streamingFrom(winner, 7));
    EXPECT_FALSE(loser->hasCamera());
    EXPECT_FALSE(loser->transmitter());
    EXPECT_EQ(out.count("Found camera"), 1u);
}

// Another transmitter's RC packet on the channel says that its video is no
// longer the camera's: the receiver searches again, whether a camera object
// is bound or not, and a bound one is let go.
class ForeignTransmitter : public RxWatchDog, public ::testing::WithParamInterface<bool> { };

TEST_P(ForeignTransmitter, OnTheChannelEndsTheStream)
{
    beacon(7, 2, { { 0, 80 } });
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 7) && configured(rx); }));
    CameraManager* camera = GetParam() ? &bind(rx) : nullptr;
    beacon(8, 2, { { 0, 80 } });
    if (camera) {
        EXPECT_TRUE(eventually([&] { return camera->rxDevice() == nullptr; }));
    }
    // The search that follows takes whichever of the two it hears first. The
    // camera is unbound before the shutdown ends, so the old stream may still
    // show for a moment: only a new lock counts.
    EXPECT_TRUE(
        eventually([&] { return out.count("Found camera") >= 2 && (streamingFrom(rx, 7) || streamingFrom(rx, 8)); }));
}

std::string boundOrNot(const ::testing::TestParamInfo<bool>& bound)
{
    return bound.param ? "Bound" : "NoneBound";
}

INSTANTIATE_TEST_SUITE_P(Camera, ForeignTransmitter, ::testing::Values(false, true), boundOrNot);

// A transmitter that leaves while another takes its channel, before the
// start-up exchange with it has ended: the exchange waits no longer for its
// replies, and the receiver finds the newcomer well within the exchange's
// own limit.
TEST_F(RxWatchDog, AnotherTransmitterEndsAStartUpExchangeThatWaitsForReplies)
{
    const auto first = beacon(7, 2, { { 0, 80 } });
    sim::TransmitterFaults mute;
    mute.answersNothing = true;
    first->setFaults(mute);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 7); }));
    const auto since = Clock::get().steadyNow();
    airspace->remove(7);
    beacon(8, 2, { { 0, 80 } });
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 8); }));
    EXPECT_LT(Clock::get().steadyNow() - since, RxDevice::kConfigureLimit / 2);
}

TEST_F(RxWatchDog, StrengthFallingToTheMinimumEndsTheStreamUntilItRecovers)
{
    const auto tx = beacon(7, 2, { { 0, 80 } });
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 7); }));
    CameraManager& camera = bind(rx);

    tx->fade(0, 70, 0s);
    ASSERT_TRUE(eventually([&] { return !rx->hasCamera(); }));
    EXPECT_EQ(rxSyncManager.isLocked(7), -1);
    EXPECT_FALSE(rx->transmitter());
    EXPECT_EQ(camera.rxDevice(), nullptr);
    EXPECT_TRUE(out.waitFor(searchFailed(0)));

    tx->fade(0, 71, 0s);
    EXPECT_TRUE(eventually([&] { return streamingFrom(rx, 7); }));
}

TEST_F(RxWatchDog, AReaderThatDiesIsNoticedAndReplaced)
{
    beacon(7, 2, { { 0, 80 } });
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 7) && configured(rx); }));

    sim::Faults faults;
    faults.readError = EIO;
    emulator().receiver(0)->setFaults(faults);
    ASSERT_TRUE(out.waitFor("[Rx watchdog] Rx 0 NO READER thread. shutting down.\n"));
    EXPECT_TRUE(out.waitFor(searchFailed(0)));
    EXPECT_FALSE(rx->hasCamera());

    emulator().receiver(0)->setFaults({});
    EXPECT_TRUE(eventually([&] { return streamingFrom(rx, 7); }));
}

TEST_F(RxWatchDog, ADeviceThatCannotBeOpenedEndsTheWatchdogUntilTheNextStart)
{
    beacon(7, 2, { { 0, 80 } });
    const auto rx = receiver(0);
    sim::Faults faults;
    faults.openError = EBUSY;
    emulator().receiver(0)->setFaults(faults);
    const auto opensBefore = emulator().calls().open;
    ::testing::internal::CaptureStderr();
    rx->startWatchDog();
    ASSERT_TRUE(eventually([&] { return emulator().calls().open > opensBefore; }));
    pass(10s);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rx->watchDogRunning());
    EXPECT_FALSE(rx->hasCamera());
    EXPECT_EQ(emulator().calls().open, opensBefore + 1);

    // As the next receiver scan does.
    emulator().receiver(0)->setFaults({});
    ::testing::internal::CaptureStderr();
    rx->startWatchDog();
    EXPECT_TRUE(eventually([&] { return streamingFrom(rx, 7); }));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rx->watchDogRunning());
}

TEST_F(RxWatchDog, TheStopFlagEndsASearchBeforeItsNextChannel)
{
    // Heard on channel 3 but silent, so the search would go on to channel 7.
    silentBeacon(3, 3, { { 0, 80 } });
    beacon(7, 7, { { 0, 80 } });
    const auto rx = watched(0);
    const auto node = emulator().receiver(0);
    ASSERT_TRUE(eventually([&] {
        const sim::ReceiverState state = node->state();
        return state.capturing && state.tuning.frequencyKHz == 213000;
    }));
    // Stopped while it listens: the listen does not run to its end.
    const auto stopped = Clock::get().steadyNow();
    rx->requestStop();
    rx->stopWatchDog();
    EXPECT_LT(Clock::get().steadyNow() - stopped, std::chrono::milliseconds(RxDevice::kListenMs) / 2);
    EXPECT_FALSE(rx->watchDogRunning());
    EXPECT_EQ(node->state().tuning.frequencyKHz, 213000u);
    EXPECT_EQ(rxSyncManager.isLocked(7), -1);
    EXPECT_EQ(out.count("Found camera"), 0u);
}

TEST_F(RxWatchDog, AStreamingReceiverStopsWithinACheckPeriodOfItsPause)
{
    beacon(5, 1, { { 0, 80 } });
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 5) && configured(rx); }));
    pass(1s); // into the pause between two cycles
    const auto stopped = Clock::get().steadyNow();
    rx->requestStop();
    rx->stopWatchDog();
    EXPECT_LT(Clock::get().steadyNow() - stopped, 1s);
}

TEST_F(RxWatchDog, AReceiverDroppedWhileStreamingGivesItsTransmitterBack)
{
    beacon(6, 2, { { 4, 80 } });
    plug(4);
    auto rx = std::make_shared<RxDevice>(4);
    rx->startWatchDog();
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 6); }));
    rx.reset();
    EXPECT_EQ(rxSyncManager.isLocked(6), -1);
}

} // namespace

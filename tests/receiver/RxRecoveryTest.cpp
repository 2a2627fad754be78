// Receivers that lose their stream or their device while streaming, left to
// their watchdogs on the fast clock: how soon they notice, that nothing hangs
// in a device read, and how soon video flows again once the trouble is over.

#include <atomic>
#include <cerrno>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sim/DriverRequests.h"
#include "sim/Scenario.h"
#include "tests/support/ReceiverFixture.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

// The longest wait of one device read in the production port, as an
// emulated read that waits for data and gives up models it.
constexpr auto kPortReadWait = 1s;
// Video must flow again this soon after the stream or the device is back.
constexpr auto kResumeLimit = 15s;

class RxRecovery : public test::ReceiverFixture {
protected:
    // A transmitter with video on a channel that receiver 0 hears well,
    // announcing itself often enough for every channel test to hear it.
    void onAir(uint16_t id, int channel) { transmitter(id, channel, { { 0, 80 } })->setRcPeriod(250ms); }

    // Streaming from txID, with the frames that came since it (re)started.
    bool videoFrom(const std::shared_ptr<RxDevice>& rx, uint16_t txID)
    {
        return streamingFrom(rx, txID) && rx->reader()->getPacket(kVideoPid0, 20ms) != nullptr;
    }
    // Waits for a new lock on txID (a "Found camera" line after the
    // foundBefore ones) with video; the fast clock's time then.
    std::chrono::steady_clock::time_point resumed(
        const std::shared_ptr<RxDevice>& rx, uint16_t txID, std::size_t foundBefore)
    {
        EXPECT_TRUE(eventually([&] { return out.count("Found camera") > foundBefore && videoFrom(rx, txID); }));
        return Clock::get().steadyNow();
    }
    void setFaults(uint16_t rxID, const sim::Faults& faults) { emulator().receiver(rxID)->setFaults(faults); }
    static sim::Faults blockedReads(std::chrono::milliseconds limit)
    {
        sim::Faults faults;
        faults.readBlock = limit;
        return faults;
    }
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Reads that wait for data that does not come: when each read gives up at
// the port's bound the reader ends and is noticed as gone; when a read waits
// longer than the stall limit, the stall rule notices the silence. Either
// way the transmitter is searched again, its channel first, and video flows
// soon after the stream is back.
TEST_F(RxRecovery, AStalledStreamIsGivenUpAndVideoResumesSoonAfterItReturns)
{
    const struct {
        const char* name;
        std::chrono::milliseconds readWait;
        std::string noticed;
    } cases[] = {
        { "each read gives up at the port's bound", kPortReadWait,
            "[Rx watchdog] Rx 0 NO READER thread. shutting down.\n" },
        { "a read waits beyond the stall limit", 60s, "[Rx watchdog] Rx 0 NO DATA for " },
    };
    onAir(7, 2);
    const auto rx = watched(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The watchdog checks nothing while the start-up exchange runs.
        ASSERT_TRUE(eventually([&] { return videoFrom(rx, 7) && configured(rx); }));
        const std::size_t noticedBefore = out.count(c.noticed);
        const std::size_t foundBefore = out.count("Found camera");
        const auto stalled = Clock::get().steadyNow();
        setFaults(0, blockedReads(c.readWait));
        ASSERT_TRUE(eventually([&] { return out.count(c.noticed) > noticedBefore; }));
        const auto noticed = Clock::get().steadyNow();
        EXPECT_LT(noticed - stalled, RxDevice::kStallLimit + RxDevice::kWatchDogPeriod + 2s);
        // The lost transmitter is given back at once, for another receiver.
        EXPECT_TRUE(eventually([&] { return rxSyncManager.isLocked(7) == -1; }));

        // The stream stays away for a while, then returns.
        pass(5s);
        setFaults(0, {});
        const auto returned = Clock::get().steadyNow();
        const auto back = resumed(rx, 7, foundBefore);
        EXPECT_LE(back - returned, kResumeLimit);
        RecordProperty(std::string("noticedSeconds ") + c.name, std::to_string(seconds(noticed - stalled)));
        RecordProperty(std::string("resumedSeconds ") + c.name, std::to_string(seconds(back - returned)));
    }
    EXPECT_TRUE(rx->watchDogRunning());
}

// The start-up exchange that follows a lock waits for replies; a stream that
// stalls meanwhile ends it, so the stall is noticed within its limit.
TEST_F(RxRecovery, AStallDuringTheStartUpExchangeIsNoticedWithinTheLimit)
{
    // A transmitter that answers nothing keeps the exchange running.
    auto tx = transmitter(7, 2, { { 0, 80 } });
    tx->setRcPeriod(250ms);
    sim::TransmitterFaults mute;
    mute.answersNothing = true;
    tx->setFaults(mute);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return videoFrom(rx, 7); }));
    const auto stalled = Clock::get().steadyNow();
    setFaults(0, blockedReads(60s));
    ASSERT_TRUE(out.waitFor("[Rx watchdog] Rx 0 NO DATA for "));
    EXPECT_LT(Clock::get().steadyNow() - stalled, RxDevice::kStallLimit + RxDevice::kWatchDogPeriod + 2s);
    EXPECT_FALSE(configured(rx));
    setFaults(0, {});
}

// While its stream delivers nothing, a receiver does not walk the whole
// channel table (half a minute of listening to a dead stream) but retries
// the lost transmitter's channel each cycle.
TEST_F(RxRecovery, WhileTheStreamStaysAwayOnlyTheLostChannelIsTried)
{
    onAir(7, 2);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return videoFrom(rx, 7); }));
    const auto node = emulator().receiver(0);
    setFaults(0, blockedReads(kPortReadWait));
    ASSERT_TRUE(out.waitFor("[Rx watchdog] Rx 0 NO READER thread. shutting down.\n"));
    node->edit([](sim::ReceiverState& state) { state.events.clear(); });
    pass(30s);
    setFaults(0, {});
    const std::vector<uint32_t> tuned = tunings(*node);
    EXPECT_GE(tuned.size(), 2u);
    for (const uint32_t frequency : tuned)
        EXPECT_EQ(frequency, 201000u);
}

// A read that waits for data holds a reader stop, and with it a shutdown or
// a teardown, no longer than the port's bound.
TEST_F(RxRecovery, AReadWaitingForDataHoldsAStopNoLongerThanItsBound)
{
    const struct {
        const char* name;
        bool destroy;
    } cases[] = {
        { "the receiver is torn down", true },
        { "a host thread gives the transmitter up", false },
    };
    onAir(7, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plug(0);
        auto rx = std::make_shared<RxDevice>(0);
        rx->startWatchDog();
        ASSERT_TRUE(eventually([&] { return videoFrom(rx, 7); }));
        setFaults(0, blockedReads(kPortReadWait));
        // Into the read that waits.
        pass(100ms);
        const auto stopping = Clock::get().steadyNow();
        if (c.destroy) {
            rx.reset();
        } else {
            rx->shutdown();
        }
        const auto took = Clock::get().steadyNow() - stopping;
        EXPECT_LT(took, kPortReadWait + RxDevice::kStopCheckPeriod + 500ms);
        RecordProperty(std::string("stopSeconds ") + c.name, std::to_string(seconds(took)));
        if (rx) {
            rx->requestStop();
            rx->stopWatchDog();
        }
        setFaults(0, {});
        rxSyncManager.unlock(7);
    }
}

// Unplugged while streaming: the handle fails for good. The receiver gives
// its transmitter back, closes the dead handle and opens the node again every
// reopening period until the stick is back, then finds its transmitter first.
TEST_F(RxRecovery, AnUnpluggedReceiverOpensItsDeviceAgainWhenItIsBack)
{
    onAir(7, 2);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return videoFrom(rx, 7); }));
    CameraManager& camera = bind(rx);
    const std::size_t foundBefore = out.count("Found camera");

    ::testing::internal::CaptureStderr();
    emulator().removeReceiver(0);
    EXPECT_TRUE(out.waitFor("[Rx watchdog] Rx 0 device lost. reopening.\n"));
    EXPECT_TRUE(eventually([&] { return !rx->hasCamera() && camera.rxDevice() == nullptr; }));
    EXPECT_EQ(rxSyncManager.isLocked(7), -1);
    const auto opensUnplugged = emulator().calls().open;
    pass(12s);
    const auto attempts = emulator().calls().open - opensUnplugged;
    EXPECT_GE(attempts, 2u);
    EXPECT_LE(attempts, 12s / RxDevice::kReopenPeriod + 1);
    EXPECT_TRUE(rx->watchDogRunning());

    plug(0);
    const auto pluggedIn = Clock::get().steadyNow();
    const auto back = resumed(rx, 7, foundBefore);
    ::testing::internal::GetCapturedStderr();
    EXPECT_LE(back - pluggedIn, kResumeLimit);
    RecordProperty("resumedSeconds", std::to_string(seconds(back - pluggedIn)));
}

// A host thread sending commands while the watchdog closes the lost device
// and opens it again: the send waits for the chip or finds none, it never
// uses one that is being replaced.
TEST_F(RxRecovery, SendsWhileTheDeviceIsReopenedUseNoChipThatIsGone)
{
    onAir(8, 3);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return videoFrom(rx, 8) && configured(rx); }));
    const std::size_t foundBefore = out.count("Found camera");

    std::atomic<bool> stop { false };
    std::thread host([&] {
        while (!stop.load()) {
            rx->updateOSD();
            const IteDriverInfo info = rx->rxInfo();
            EXPECT_NE(info.company[0], 'x');
        }
    });
    ::testing::internal::CaptureStderr();
    emulator().removeReceiver(0);
    EXPECT_TRUE(out.waitFor("[Rx watchdog] Rx 0 device lost. reopening.\n"));
    plug(0);
    resumed(rx, 8, foundBefore);
    ::testing::internal::GetCapturedStderr();
    stop.store(true);
    host.join();
    EXPECT_TRUE(rx->watchDogRunning());
}

// Unplugged while it searches or runs the start-up exchange: the receiver
// reports no transmitter from what it heard before, ends the exchange at once
// rather than at the stall limit, and streams again soon after the stick is
// back. The faults come from the scenario's timed events.
TEST_F(RxRecovery, AnUnplugDuringTheSearchOrTheStartUpExchangeEndsItAtOnce)
{
    // Video back this soon after the stick is back.
    constexpr auto kBackLimit = 7s;
    const struct {
        const char* name;
        // The transmitter's faults and the unplug, from the scenario's start.
        const char* lines;
        std::chrono::milliseconds unplugged, plugged;
        // Found before the unplug, and the exchange then still running.
        bool foundBefore;
    } cases[] = {
        // The first channel test listens from about 0.1 s to 2.1 s.
        { "during the first channel test", "at 1 unplug 0 for 5\n", 1s, 6s, false },
        // A transmitter that answers nothing keeps the exchange going for
        // 30 s; the search before it takes about 2.2 s, more on a loaded
        // machine, so the unplug leaves it room.
        { "during the start-up exchange", "fault unanswered all\nat 8 unplug 0 for 3\n", 8s, 11s, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream text(std::string("receiver 0\ntransmitter 466 channel 0\nrc-period 250\n") + c.lines);
        const sim::Scenario scenario = sim::Scenario::parse(text, ".");
        ASSERT_TRUE(scenario.errors.empty()) << scenario.errors.front();
        const std::size_t foundBefore = out.count("Found camera");
        const std::size_t lostBefore = out.count("[Rx watchdog] Rx 0 device lost. reopening.\n");
        ::testing::internal::CaptureStderr();
        const auto start = Clock::get().steadyNow();
        emulator().apply(scenario);
        const auto rx = watchedAsPlugged(0);

        ASSERT_TRUE(eventually([&] { return Clock::get().steadyNow() - start >= c.unplugged; }));
        EXPECT_EQ(out.count("Found camera") > foundBefore, c.foundBefore);
        ASSERT_TRUE(eventually([&] { return out.count("device lost. reopening") > lostBefore; }));
        EXPECT_LT(Clock::get().steadyNow() - start, c.unplugged + RxDevice::kWatchDogPeriod);
        ASSERT_TRUE(eventually([&] { return Clock::get().steadyNow() - start >= c.plugged; }));
        EXPECT_EQ(rxSyncManager.isLocked(466), -1);
        EXPECT_EQ(out.count("Found camera"), foundBefore + (c.foundBefore ? 1 : 0));

        const auto back = resumed(rx, 466, foundBefore + (c.foundBefore ? 1 : 0));
        ::testing::internal::GetCapturedStderr();
        EXPECT_LE(back - (start + c.plugged), kBackLimit);
        RecordProperty(std::string("backSeconds ") + c.name, std::to_string(seconds(back - (start + c.plugged))));
        rx->requestStop();
        rx->stopWatchDog();
        rx->shutdown();
    }
}

// Only statistics whose request itself fails, cycle after cycle, count as a
// lost handle; one that fails because the device is gone says so at the
// first failure. A driver that answers with an error of its own keeps its
// handle.
TEST_F(RxRecovery, StatisticsThatKeepFailingGetTheDeviceOpenedAgain)
{
    sim::Faults ioctlFails, deviceGone, driverError;
    ioctlFails.ioctlErrors[sim::request::kGetSignal] = EIO;
    deviceGone.ioctlErrors[sim::request::kGetCounters] = ENODEV;
    driverError.driverErrors[sim::request::kGetCounters] = 7;
    const struct {
        const char* name;
        sim::Faults faults;
        bool reopened;
        // Failed statistics printed before the device was given up.
        unsigned minFailures, maxFailures;
    } cases[] = {
        { "the request fails", ioctlFails, true, RxDevice::kLostAfterFailures, ~0u },
        { "the device is gone", deviceGone, true, 1, 1 },
        { "the driver reports an error", driverError, false, 0, 0 },
    };
    onAir(7, 2);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 7); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opensBefore = emulator().calls().open;
        const std::size_t lostBefore = out.count("device lost");
        const std::size_t foundBefore = out.count("Found camera");
        const std::size_t textBefore = out.text().size();
        ::testing::internal::CaptureStderr();
        setFaults(0, c.faults);
        const auto reopened
            = [&] { return out.count("device lost") > lostBefore && emulator().calls().open > opensBefore; };
        if (c.reopened) {
            // However slowly a loaded machine runs the cycles.
            EXPECT_TRUE(eventually(reopened));
        } else {
            // Kept for longer than failing cycles would take to give it up.
            pass((RxDevice::kLostAfterFailures + 2) * RxDevice::kWatchDogPeriod);
            EXPECT_EQ(out.count("device lost"), lostBefore);
            EXPECT_EQ(emulator().calls().open, opensBefore);
        }
        if (c.reopened) {
            const std::string since = out.text().substr(textBefore);
            const std::string untilLost = since.substr(0, since.find("device lost"));
            unsigned failures = 0;
            for (auto at = untilLost.find("DTV_GetStatistic failed: 65\n"); at != std::string::npos;
                 at = untilLost.find("DTV_GetStatistic failed: 65\n", at + 1))
                ++failures;
            EXPECT_GE(failures, c.minFailures);
            EXPECT_LE(failures, c.maxFailures);
        }
        setFaults(0, {});
        resumed(rx, 7, foundBefore);
        ::testing::internal::GetCapturedStderr();
    }
}

// Stopped, then started again: the new watchdog runs and searches as the
// first did.
TEST_F(RxRecovery, AStoppedWatchdogCanBeStartedAgain)
{
    onAir(7, 2);
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 7); }));
    rx->stopWatchDog();
    EXPECT_FALSE(rx->watchDogRunning());

    rx->startWatchDog();
    ASSERT_TRUE(eventually([&] { return rx->watchDogRunning(); }));
    EXPECT_FALSE(rx->stopRequested());
    // Given up by a host thread: only a running watchdog finds it again.
    const std::size_t foundBefore = out.count("Found camera");
    rx->shutdown();
    resumed(rx, 7, foundBefore);
}

} // namespace

#include "receiver/RxWatchDog.h"

#include <algorithm>
#include <exception>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxDeviceState.h"
#include "ts/DevReader.h"

namespace ite {

RxWatchDog::RxWatchDog(RxDevice& rx, RxDeviceState& state)
    : rx_(rx)
    , state_(state)
{
}

void RxWatchDog::start()
{
    // Callers start a watchdog only while none runs, but the running flag is
    // set only once the device is open: two scans in a row must not start a
    // second thread, nor wait here for the first one, which never ends.
    if (threadLive_.exchange(true))
        return;
    // The thread replaced here has ended; joining it keeps the move from
    // abandoning it.
    if (thread_.joinable())
        thread_.join();
    // No watchdog lives now, so a stop asked of an earlier one is done with.
    // The receiver scan keeps its own rule: it restarts no receiver whose
    // stop flag is set, so a receiver being torn down stays stopped.
    stop_.store(false);
    try {
        thread_ = qv::utils::thread([this] {
            run();
            threadLive_.store(false);
        });
    } catch (const std::exception& e) {
        // As if its device had failed to open: the next scan tries again.
        threadLive_.store(false);
        Diagnostics::rez(Diagnostics::Level::Error,
            "Rx " + std::to_string(rx_.rxID()) + ": cannot start its watchdog thread: " + e.what());
    }
}

void RxWatchDog::stop()
{
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

void RxWatchDog::run()
{
    // A device that cannot be opened waits for the next receiver scan to
    // start another watchdog. A chip that an earlier watchdog left open is
    // kept: its reader may still stream from it.
    if (!rx_.chip() && !rx_.open())
        return;
    running_.store(true);
    while (!stop_.load()) {
        // A transmitter lost during its start-up exchange is searched for
        // again at once.
        if (!cycle())
            rest();
    }
    running_.store(false);
}

void RxWatchDog::rest()
{
    // Every pause ends early on the stop flag, so that the receiver is torn
    // down within a check period. A device that was lost is tried sooner:
    // it may be back after a short glitch.
    if (!rx_.chip()) {
        pause(RxDevice::kReopenPeriod);
    } else if (rx_.hasCamera()) {
        // A stream that falls silent is most likely a transmitter that left:
        // the next cycle looks at once, but only once for each silence.
        const bool live = quietFor() < RxDevice::kQuietLimit;
        pauseUntil(RxDevice::kWatchDogPeriod, [&] { return live && quietFor() >= RxDevice::kQuietLimit; });
    } else if (rx_.search().tuneLostChannel()) {
        // A transmitter lost for a weak signal is searched for again as soon
        // as its channel is good again, not a cycle later. A channel that
        // stays good (a stalled device) waits the whole pause.
        Clock& clock = Clock::get();
        auto nextCheck = clock.steadyNow();
        bool weak = false;
        pauseUntil(RxDevice::kWatchDogPeriod, [&] {
            if (clock.steadyNow() < nextCheck)
                return false;
            nextCheck = clock.steadyNow() + RxDevice::kSignalCheckPeriod;
            rx_.stats();
            const bool good = rx_.good();
            weak = weak || !good;
            return weak && good;
        });
    } else {
        pause(RxDevice::kWatchDogPeriod);
    }
}

bool RxWatchDog::cycle()
{
    // A lost device is opened again once a cycle until its node is back;
    // the device API prints each failed attempt.
    if (!rx_.chip() && !rx_.open())
        return false;
    rx_.stats();
    // A send that failed on a host thread since the last cycle is behind us
    // when this cycle's statistics went through.
    if (!state_.deviceLost())
        state_.clearDeviceFault();
    if (state_.deviceLost()) {
        dropDevice();
    } else if (!rx_.good() || !rx_.hasCamera()) {
        // A transmitter lost for a weak signal (one a host thread gave up
        // is gone already) has most likely stayed or will come back where it
        // was heard.
        rx_.search().rememberTransmitter();
        rx_.shutdown();
        return searchAndConfigure();
    } else if (!rx_.reader()->isReading()) {
        Diagnostics::print("[Rx watchdog] Rx %d NO READER thread. shutting down.\n", rx_.rxID());
        rx_.search().rememberTransmitter();
        rx_.shutdown();
        return searchAndConfigure();
    } else if (stalled()) {
        const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(quietFor());
        Diagnostics::print(
            "[Rx watchdog] Rx %d NO DATA for %d s. shutting down.\n", rx_.rxID(), static_cast<int>(quiet.count()));
        rx_.search().rememberTransmitter();
        rx_.shutdown();
        return searchAndConfigure();
    } else if (rx_.good() && rx_.hasCamera()) {
        // Asked again: a host thread may have shut the receiver down. The
        // reader stopped handing over video at the first RC packet of
        // another transmitter; the RC queue shows one that the camera bound
        // is not.
        if (rx_.reader()->foreignTransmitterHeard() || rx_.rc().foreignTransmitterHeard()) {
            rx_.shutdown();
            return searchAndConfigure();
        }
        if (const auto tx = rx_.transmitter(); tx && !tx->isConfigured()) {
            // An earlier start-up exchange gave up; it continues from the
            // replies it got.
            return !rx_.rc().configureTx() && lostMeanwhile(tx);
        }
    }
    return false;
}

bool RxWatchDog::lostMeanwhile(const std::shared_ptr<TxDevice>& tx) const
{
    // The exchange looked at the signal last; a stall or a weak signal is
    // what the next cycle acts on. A transmitter let go by a host thread, a
    // device error and a stop have their own ways.
    return !stop_.load() && rx_.transmitter() == tx && !state_.deviceFaulted() && (!rx_.good() || stalled());
}

bool RxWatchDog::stalled() const
{
    // Before any streaming there is no stream to stall.
    return streamingSince_ != std::chrono::steady_clock::time_point {} && quietFor() >= RxDevice::kStallLimit;
}

std::chrono::steady_clock::duration RxWatchDog::quietFor() const
{
    const auto since = std::max(rx_.reader()->deviceBuffer().lastDelivery(), streamingSince_);
    return Clock::get().steadyNow() - since;
}

void RxWatchDog::restartStallWatch()
{
    streamingSince_ = Clock::get().steadyNow();
}

void RxWatchDog::dropDevice()
{
    Diagnostics::print("[Rx watchdog] Rx %d device lost. reopening.\n", rx_.rxID());
    rx_.search().rememberTransmitter();
    rx_.shutdown();
    rx_.close();
    state_.resetDeviceFaults();
}

bool RxWatchDog::searchAndConfigure()
{
    // Nothing else starts the start-up exchange, and without it the channel,
    // on-screen display and encoder operations stay inactive. It blocks the
    // signal checks for at most its own time limit, but looks at the signal
    // itself.
    // A search or exchange that a device error ended gives the device up at
    // once; one that got through leaves a later error to the next cycle.
    if (!rx_.search().findBestTx()) {
        if (state_.deviceFaulted())
            dropDevice();
        return false;
    }
    const std::shared_ptr<TxDevice> tx = rx_.transmitter();
    if (rx_.rc().configureTx())
        return false;
    if (state_.deviceFaulted()) {
        dropDevice();
        return false;
    }
    return lostMeanwhile(tx);
}

void RxWatchDog::pauseUntil(std::chrono::nanoseconds duration, const std::function<bool()>& done)
{
    Clock& clock = Clock::get();
    const auto end = clock.steadyNow() + duration;
    while (!stop_.load() && !rx_.reader()->foreignTransmitterHeard() && !(done && done())) {
        const auto now = clock.steadyNow();
        if (now >= end)
            return;
        clock.sleepFor(std::min<std::chrono::nanoseconds>(end - now, RxDevice::kStopCheckPeriod));
    }
}

} // namespace ite

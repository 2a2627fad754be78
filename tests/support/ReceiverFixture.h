#pragma once
// Receivers with their watchdogs on the shared emulated air, on a clock that
// runs many times faster than real time: a channel test listens for 100 real
// milliseconds, a watchdog cycle pauses for 150. Transmitters are paced by
// that clock too, so reading costs little while several receivers run.
//
// Everything a receiver prints is collected; the receivers are stopped and
// joined before their camera objects go and the air is cleared.

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "camera/CameraManager.h"
#include "rc/RcCommand.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxSyncManager.h"
#include "sim/DriverRequests.h"
#include "sim/RcFramer.h"
#include "tests/support/AirFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/FastClock.h"
#include "tests/support/ScriptedRcEngine.h"
#include "tests/support/StdoutCapture.h"

namespace ite::test {

class ReceiverFixture : public AirFixture {
protected:
    static constexpr int kClockFactor = 20;

    // A slower clock suits tests whose timing rules are tight in clock time
    // (a few real milliseconds of delay are over a hundred at the default).
    explicit ReceiverFixture(int clockFactor = kClockFactor)
        : fastClock(clockFactor)
    {
    }

    void SetUp() override
    {
        AirFixture::SetUp();
        airspace->setPacing(sim::Pacing::RealTime);
    }
    void TearDown() override
    {
        for (const auto& rx : receivers_)
            rx->requestStop();
        // Stopped receivers give their scan locks back, so the tests of one
        // process do not see each other's transmitters as taken.
        for (const auto& rx : receivers_) {
            rx->stopWatchDog();
            rx->shutdown();
        }
        cameras_.clear();
        receivers_.clear();
        out.stop();
        // Failure messages went to the capture as well.
        if (HasFailure()) {
            const std::string text = out.text();
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
        AirFixture::TearDown();
    }

    // Receiver id plugged in and its receiver object, watchdog not started.
    std::shared_ptr<RxDevice> receiver(uint16_t id)
    {
        plug(id);
        receivers_.push_back(std::make_shared<RxDevice>(id));
        return receivers_.back();
    }
    std::shared_ptr<RxDevice> watched(uint16_t id)
    {
        auto rx = receiver(id);
        rx->startWatchDog();
        return rx;
    }
    // The same for a receiver that a scenario plugs in (and out).
    std::shared_ptr<RxDevice> watchedAsPlugged(uint16_t id)
    {
        receivers_.push_back(std::make_shared<RxDevice>(id));
        receivers_.back()->startWatchDog();
        return receivers_.back();
    }

    // The queries of the start-up exchange, in the order they are asked.
    static constexpr uint16_t kStartUpQueries[]
        = { 0x0001, 0x0002, 0x0101, 0x0400, 0x0401, 0x0402, 0x0404, 0x0103, 0x0105, 0x0183 };

    // A transmitter without video, announcing itself four times a second; its
    // return channel answers every request from the transmitter's own state.
    std::shared_ptr<sim::Transmitter> beacon(uint16_t id, int channel, const std::map<uint16_t, uint8_t>& heardBy)
    {
        auto tx = transmitter(id, channel, heardBy, false);
        tx->setRcPeriod(std::chrono::milliseconds(250));
        return tx;
    }
    // Its return channel answering from a script instead: it announces
    // itself and answers each start-up query with a reply of this body.
    std::shared_ptr<ScriptedRcEngine> script(sim::Transmitter& tx, const std::vector<uint8_t>& body)
    {
        auto engine = std::make_shared<ScriptedRcEngine>(tx.id());
        engine->announce(sim::RcFramer::command(sim::kMetadataStreamCode, 0));
        for (const uint16_t query : kStartUpQueries)
            engine->reply(query, sim::RcFramer::command(RcCommand::in2outID(query), 0, body));
        tx.setEngine(engine);
        return engine;
    }

    // One that is heard but sends no RC packet until its faults are cleared.
    std::shared_ptr<sim::Transmitter> silentBeacon(uint16_t id, int channel, const std::map<uint16_t, uint8_t>& heardBy)
    {
        auto tx = beacon(id, channel, heardBy);
        sim::TransmitterFaults faults;
        faults.silent = true;
        tx->setFaults(faults);
        return tx;
    }

    // A camera object bound to rx, which streams from a transmitter.
    CameraManager& bind(const std::shared_ptr<RxDevice>& rx)
    {
        cameras_.push_back(std::make_unique<CameraManager>(rx));
        return *cameras_.back();
    }

    // The shared wait, in reach of the tests derived from the fixture.
    template <typename Condition> static bool eventually(Condition condition)
    {
        return test::eventually(std::move(condition));
    }
    static bool streamingFrom(const std::shared_ptr<RxDevice>& rx, uint16_t txID)
    {
        const auto tx = rx->transmitter();
        return rx->hasCamera() && tx && tx->txID() == txID && rxSyncManager.isLocked(txID) == rx->rxID();
    }
    static bool configured(const std::shared_ptr<RxDevice>& rx)
    {
        const auto tx = rx->transmitter();
        return tx && tx->isConfigured();
    }
    // The frequencies a receiver was tuned to, in order.
    static std::vector<uint32_t> tunings(const sim::Receiver& node)
    {
        std::vector<uint32_t> frequencies;
        for (const sim::Event& event : node.state().events) {
            if (event.kind == sim::Event::Kind::Ioctl && event.request == sim::request::kAcquireChannel) {
                const auto& r = event.record;
                frequencies.push_back(static_cast<uint32_t>(r[4] | r[5] << 8 | r[6] << 16 | r[7] << 24));
            }
        }
        return frequencies;
    }

    // Lets the fast clock run for a while of its own time.
    void pass(std::chrono::milliseconds clockTime) { fastClock.sleepFor(clockTime); }

    FastClock fastClock;
    StdoutCapture out;

private:
    std::vector<std::shared_ptr<RxDevice>> receivers_;
    std::vector<std::unique_ptr<CameraManager>> cameras_;
};

} // namespace ite::test

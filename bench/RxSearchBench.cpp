// Time to video: from the start of a receiver's watchdog to the lock on its
// transmitter, with and without a hint, for a transmitter on the first and
// on the last channel of the table, alone or on a busy air. The emulated air
// runs in fast mode on the real clock, so each channel test listens its full
// 2 s; a channel without signal costs next to nothing.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/Quiet.h"
#include "receiver/RxDevice.h"
#include "receiver/RxHintManager.h"
#include "receiver/RxSyncManager.h"
#include "sim/Emulator.h"
#include "sim/Transmitter.h"

namespace {

using namespace std::chrono_literals;

constexpr uint16_t kTxID = 466;

// Hints are used once per receiver in the life of the process, so every
// iteration searches with a receiver id of its own.
uint16_t nextReceiverId()
{
    static std::atomic<uint16_t> id { 0 };
    return id++;
}

// Stands for the receivers that serve the other transmitters of a busy air.
constexpr int kOtherReceiver = 60000;

// range(0): the transmitter's channel; range(1): whether the receiver has a
// hint for it; range(2): whether every other channel carries a transmitter
// that another receiver already serves, as after a restart of a full site.
void timeToLock(benchmark::State& state)
{
    const int channel = static_cast<int>(state.range(0));
    const bool hinted = state.range(1) != 0;
    const bool busy = state.range(2) != 0;
    ite::sim::Emulator& emulator = ite::sim::Emulator::instance();
    emulator.reset();
    const auto airspace = emulator.airspace();
    airspace->setPacing(ite::sim::Pacing::Fast);
    bench::Quiet quiet;

    for (auto _ : state) {
        state.PauseTiming();
        const uint16_t rxID = nextReceiverId();
        emulator.addReceiver(rxID, airspace->airFor(rxID));
        for (int c = 0; c < 16; ++c) {
            if (c != channel && !busy)
                continue;
            const auto id = static_cast<uint16_t>(c == channel ? kTxID : kTxID + 1 + c);
            auto tx = std::make_shared<ite::sim::Transmitter>(id, c);
            tx->setLink(rxID, ite::sim::Link {});
            airspace->add(tx);
            if (id != kTxID)
                ite::rxSyncManager.lock(kOtherReceiver, id);
        }
        if (hinted)
            ite::rxHintManager.addHint(rxID, kTxID, channel);
        auto rx = std::make_unique<ite::RxDevice>(rxID);
        state.ResumeTiming();

        rx->startWatchDog();
        while (!rx->hasCamera())
            std::this_thread::sleep_for(1ms);

        state.PauseTiming();
        rx->stopWatchDog();
        rx->shutdown();
        rx.reset();
        for (const auto& tx : airspace->transmitters()) {
            ite::rxSyncManager.unlock(tx->id());
            airspace->remove(tx->id());
        }
        emulator.removeReceiver(rxID);
        state.ResumeTiming();
    }
    emulator.reset();
    state.SetLabel(std::string(hinted ? "hint" : "no hint") + (busy ? ", busy air" : ""));
}

} // namespace

BENCHMARK(timeToLock)
    ->ArgsProduct({ { 0, 15 }, { 0, 1 }, { 0 } })
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Without a hint the search listens on every channel before the last.
BENCHMARK(timeToLock)
    ->Args({ 15, 0, 1 })
    ->Args({ 15, 1, 1 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();

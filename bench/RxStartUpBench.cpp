// The start-up exchange of a receiver with its transmitter: the wall time of
// configureTx from a fresh lock to a configured transmitter, against an
// emulated camera whose return channel answers every query at once. The air
// runs in real time, so replies come back in the stream as they would from a
// real receiver; the exchange's own 100 ms steps bound it from below.

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/Quiet.h"
#include "receiver/RxDevice.h"
#include "sim/Emulator.h"
#include "sim/Transmitter.h"

namespace {

constexpr uint16_t kRxID = 3;
constexpr uint16_t kTxID = 466;

void startUpExchange(benchmark::State& state)
{
    const int channel = static_cast<int>(state.range(0));
    ite::sim::Emulator& emulator = ite::sim::Emulator::instance();
    emulator.reset();
    const auto airspace = emulator.airspace();
    emulator.addReceiver(kRxID, airspace->airFor(kRxID));
    auto tx = std::make_shared<ite::sim::Transmitter>(kTxID, channel);
    tx->setLink(kRxID, ite::sim::Link {});
    airspace->add(tx);
    bench::Quiet quiet;
    ite::RxDevice rx(kRxID);
    if (!rx.open()) {
        state.SkipWithError("the emulated receiver did not open");
        return;
    }
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh transmitter object each time: nothing answered yet.
        rx.lockAndStart(channel, kTxID);
        state.ResumeTiming();
        if (!rx.configureTx()) {
            state.SkipWithError("the start-up exchange did not finish");
            break;
        }
        ++steps;
    }
    rx.shutdown();
    rx.close();
    emulator.reset();
    state.counters["exchanges"] = steps;
}

} // namespace

BENCHMARK(startUpExchange)->Arg(0)->Arg(15)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

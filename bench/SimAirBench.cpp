// How fast the emulated air hands out a transport stream in fast mode: the
// transmitter's muxer alone, and a capture through the device API from one
// transmitter or two sharing a channel.

#include <benchmark/benchmark.h>

#include <vector>

#include "driver/DtvApi.h"
#include "sim/ChannelTable.h"
#include "sim/Emulator.h"
#include "sim/Scenario.h"
#include "sim/Track.h"
#include "sim/TsMuxer.h"

namespace {

std::vector<ite::sim::TsMuxer::Elementary> fixtureVideo()
{
    std::vector<ite::sim::TsMuxer::Elementary> video;
    for (const auto& source : ite::sim::Scenario::defaultVideo())
        video.push_back({ source.pid, ite::sim::Track::load(source.file, source.pid) });
    return video;
}

void BM_Muxer(benchmark::State& state)
{
    ite::sim::TsMuxer muxer(466, fixtureVideo());
    for (auto _ : state)
        benchmark::DoNotOptimize(muxer.next());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 188);
}
BENCHMARK(BM_Muxer);

// Receiver 0 capturing channel 0, where state.range(0) transmitters are.
void BM_Capture(benchmark::State& state)
{
    auto& emulator = ite::sim::Emulator::instance();
    emulator.reset();
    const auto airspace = emulator.airspace();
    airspace->setPacing(ite::sim::Pacing::Fast);
    for (int i = 0; i < state.range(0); ++i) {
        auto tx = std::make_shared<ite::sim::Transmitter>(static_cast<uint16_t>(466 + i), 0);
        tx->setOtherReceivers(ite::sim::Link {});
        tx->setVideo(fixtureVideo());
        airspace->add(tx);
    }
    emulator.addReceiver(0, airspace->airFor(0));
    const int fd = DTV_DeviceOpen(ite::kDtvTypeIt930x, 0);
    DTV_AcquireChannel(fd, ite::sim::channels::frequencyKHz(0), 6000);
    DTV_StartCapture(fd);
    std::vector<char> buffer(153408);
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += DTV_GetData(fd, static_cast<int>(buffer.size()), buffer.data());
    state.SetBytesProcessed(bytes);
    DTV_DeviceClose(fd);
    emulator.reset();
}
BENCHMARK(BM_Capture)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();

// The cost of the link records at 64 cameras: each camera's encoders deliver
// 25 frames a second each through the monitor's frame sink, and once a
// second the monitor takes a sample of every camera (signal texts as the
// advanced parameters give them) into its minute buckets and episode rules.
// Reported: CPU per poll of all cameras, per frame through the sink, per
// save of a full day of every camera's history, and the memory of the
// records (heap in use after a day of samples, against an empty monitor).
//
//     build/bin/link_health_bench [--benchmark_repetitions=3]

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/health/LinkMonitor.h"
#include "host/stream/FrameSink.h"

namespace {

using qvhost::LinkMonitor;

constexpr int kCameras = 64;
constexpr int64_t kT0 = 1'798'000'000'000;

struct Site {
    explicit Site(std::string folder = "")
    {
        LinkMonitor::Options o;
        o.folder = std::move(folder);
        o.now = [this] { return now; };
        o.saveEveryMs = INT64_MAX / 2; // the bench saves when it says so
        monitor = std::make_unique<LinkMonitor>(std::move(o));
        for (int n = 0; n < kCameras; ++n) {
            ids.push_back(std::to_string(1000 + n));
            LinkMonitor::Observation obs { ids.back() };
            obs.present = "true";
            obs.strength = "88";
            obs.quality = "97";
            obs.channel = std::to_string(n % 16) + " (177/6 MHz)";
            obs.receiver = std::to_string(n);
            observations.push_back(obs);
        }
    }

    // One second of every camera: 25 frames per encoder, then the poll.
    void second(bool withFrames = true)
    {
        static const uint8_t frame[64] = { 0, 0, 0, 1, 0x41, 1, 1, 1 };
        if (withFrames)
            for (const std::string& id : ids)
                for (int f = 0; f < 25; ++f)
                    for (int encoder = 0; encoder < 2; ++encoder)
                        monitor->sink().frame(
                            qvhost::DeliveredFrame { id, encoder, frame, sizeof frame, 0, false, {} });
        monitor->observe(observations);
        now += 1000;
    }

    // A day of samples without the frames: every bucket filled.
    void fillDay()
    {
        for (int s = 0; s < 24 * 3600; s += 30) {
            now += 29'000;
            second(false);
        }
    }

    int64_t now = kT0;
    std::vector<std::string> ids;
    std::vector<LinkMonitor::Observation> observations;
    std::unique_ptr<LinkMonitor> monitor;
};

long heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

// The monitor's poll of 64 cameras, their frames of the second not counted.
void BM_PollOf64Cameras(benchmark::State& state)
{
    Site site;
    site.fillDay();
    for (auto _ : state) {
        site.monitor->observe(site.observations);
        site.now += 1000;
    }
    state.counters["us_per_camera"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCameras,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_PollOf64Cameras)->Unit(benchmark::kMicrosecond);

// A 20 KB frame of the main encoder through the sink (the encoder thread's
// cost per frame): a predicted picture, whose slice data the keyframe test
// need not read, and a keyframe behind its parameter sets.
void BM_FrameThroughTheSink(benchmark::State& state)
{
    Site site;
    std::vector<uint8_t> frame(20'000);
    uint32_t noise = 12345;
    for (uint8_t& byte : frame) {
        noise = noise * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(noise >> 24 | 1); // never a zero: no start code inside
    }
    const std::vector<uint8_t> header = state.range(0)
        ? std::vector<uint8_t> { 0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce, 0, 0, 0, 1,
              0x65 }
        : std::vector<uint8_t> { 0, 0, 0, 1, 0x09, 0x30, 0, 0, 0, 1, 0x41 };
    std::copy(header.begin(), header.end(), frame.begin());
    std::size_t n = 0;
    for (auto _ : state) {
        site.monitor->sink().frame(
            qvhost::DeliveredFrame { site.ids[n++ % kCameras], 0, frame.data(), frame.size(), 0, false, {} });
    }
}
BENCHMARK(BM_FrameThroughTheSink)->ArgName("keyframe")->Arg(0)->Arg(1);

// A whole second of 64 cameras: 3200 frames through the sink and the poll;
// its CPU time over a second is the share of one core the records take.
void BM_SecondOf64Cameras(benchmark::State& state)
{
    Site site;
    site.fillDay();
    for (auto _ : state)
        site.second();
}
BENCHMARK(BM_SecondOf64Cameras)->Unit(benchmark::kMicrosecond);

// The history file of a full day of 64 cameras, serialized and written.
void BM_SaveADayOf64Cameras(benchmark::State& state)
{
    char folder[] = "/tmp/link-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Site site(folder);
    site.fillDay();
    for (auto _ : state)
        if (!site.monitor->save())
            state.SkipWithError(site.monitor->error().c_str());
    const std::string path = std::string(folder) + "/" + LinkMonitor::kHistoryName;
    struct stat st { };
    ::stat(path.c_str(), &st);
    state.counters["file_bytes"] = static_cast<double>(st.st_size);
    state.counters["file_bytes_per_camera"] = static_cast<double>(st.st_size) / kCameras;
    ::unlink(path.c_str());
    ::unlink((std::string(folder) + "/" + LinkMonitor::kEventsName).c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_SaveADayOf64Cameras)->Unit(benchmark::kMillisecond);

// The heap the records of 64 cameras hold after a day of samples.
void BM_MemoryOf64Cameras(benchmark::State& state)
{
    for (auto _ : state) {
        const long before = heapInUse();
        Site site;
        const long empty = heapInUse();
        site.fillDay();
        const long full = heapInUse();
        state.counters["heap_bytes_per_camera"] = static_cast<double>(full - before) / kCameras;
        state.counters["growth_over_the_day_per_camera"] = static_cast<double>(full - empty) / kCameras;
    }
}
BENCHMARK(BM_MemoryOf64Cameras)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

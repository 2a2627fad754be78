// The recorder's cost and timing: CPU per stream-hour writing the fixture's
// main stream as MP4 segments against raw H.264, and over many hours of
// stream fed as fast as it is written, each segment's duration in the file
// against its frame count at the stream's frame rate (a drift would grow
// from segment to segment).
//
//   record_bench [MINUTES_FOR_CPU] [HOURS_FOR_DRIFT]   (defaults 10 and 6)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/FixtureLoop.h"
#include "host/record/FragmentedMp4.h"
#include "host/record/SegmentRecorder.h"
#include "host/stream/FrameSink.h"
#include "host/stream/Recorder.h"

namespace {

namespace fs = std::filesystem;

using Frame = bench::FixtureFrame;
using bench::loadLoop;

double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Feeds n frames of the loop, stamped from a start in 2026, to deliver.
template <typename Deliver> void feed(const std::vector<Frame>& loop, std::size_t n, Deliver&& deliver)
{
    const int64_t interval = 3600; // 25 frames a second, as the fixture
    const int64_t loopTicks = int64_t(loop.size()) * interval;
    static const std::string camera = "466";
    for (std::size_t i = 0; i < n; ++i) {
        const Frame& f = loop[i % loop.size()];
        const int64_t ticks = f.pts90k - loop.front().pts90k + int64_t(i / loop.size()) * loopTicks;
        const qvhost::DeliveredFrame frame { camera, 0, reinterpret_cast<const uint8_t*>(f.bytes.data()),
            f.bytes.size(), static_cast<uint64_t>(1798200000000000 + ticks * 100 / 9), false,
            std::chrono::steady_clock::now() };
        deliver(frame);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const double cpuMinutes = argc > 1 ? std::atof(argv[1]) : 10;
    const double driftHours = argc > 2 ? std::atof(argv[2]) : 6;
    const std::string fixtures = IT930X_TS_FIXTURES;
    const fs::path work = fs::path(QVHOST_BENCH_DIR) / "record-bench";
    fs::remove_all(work);
    fs::create_directories(work);

    const auto main = loadLoop(fixtures + "/two-streams.0x111");
    const std::size_t cpuFrames = static_cast<std::size_t>(cpuMinutes * 60 * 25);
    const double streamHours = double(cpuFrames) / 25 / 3600;

    double start = threadCpuSeconds();
    {
        qvhost::Recorder raw((work / "raw.h264").string());
        feed(main, cpuFrames, [&](const qvhost::DeliveredFrame& f) { raw.write(f.data, f.size); });
        raw.close();
    }
    const double rawCpu = threadCpuSeconds() - start;
    fs::remove(work / "raw.h264");

    start = threadCpuSeconds();
    {
        qvhost::SegmentRecorder mp4({ (work / "cpu").string(), "bench", std::chrono::seconds(300) });
        feed(main, cpuFrames, [&](const qvhost::DeliveredFrame& f) { mp4.frame(f); });
        mp4.close();
    }
    const double mp4Cpu = threadCpuSeconds() - start;
    fs::remove_all(work / "cpu");

    std::printf("Recorder, %.2f stream-hours of the fixture's main stream (1280x720, 25 fps)\n", streamHours);
    std::printf("  raw H.264   cpu s per stream-hour %8.2f   core %% per stream %.4f\n", rawCpu / streamHours,
        rawCpu / streamHours / 36);
    std::printf("  MP4         cpu s per stream-hour %8.2f   core %% per stream %.4f\n", mp4Cpu / streamHours,
        mp4Cpu / streamHours / 36);
    std::printf("  MP4 / raw   %.2f\n", rawCpu > 0 ? mp4Cpu / rawCpu : 0.0);

    // The sub-stream keeps the disk use of many hours small.
    const auto sub = loadLoop(fixtures + "/two-streams.0x131");
    const std::size_t driftFrames = static_cast<std::size_t>(driftHours * 3600 * 25);
    {
        qvhost::SegmentRecorder mp4({ (work / "drift").string(), "bench", std::chrono::seconds(300) });
        feed(sub, driftFrames, [&](const qvhost::DeliveredFrame& f) { mp4.frame(f); });
        mp4.close();
    }
    std::vector<fs::path> segments;
    for (const auto& f : fs::directory_iterator(work / "drift"))
        segments.push_back(f.path());
    std::sort(segments.begin(), segments.end());
    double worst = 0, first = 0, last = 0, total = 0;
    uint64_t frames = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto layout = qvhost::FragmentedMp4::scan(segments[i].string());
        if (!layout)
            continue;
        const double difference = layout->seconds() - double(layout->samples) / 25;
        worst = std::max(worst, std::fabs(difference));
        if (i == 0)
            first = difference;
        last = difference;
        total += layout->seconds();
        frames += layout->samples;
    }
    fs::remove_all(work);
    std::printf("Segment durations over %.1f hours (%zu segments of 300 s, sub-stream)\n", driftHours, segments.size());
    std::printf(
        "  duration - frames/25 (ms): first %.3f  last %.3f  worst %.3f\n", first * 1000, last * 1000, worst * 1000);
    std::printf("  all segments: %.3f s for %llu frames (%.3f s at 25 fps)\n", total,
        static_cast<unsigned long long>(frames), double(frames) / 25);
    return 0;
}

// The cost of real streams: N receivers, each streaming its own transmitter
// at 20 Mbit/s (the large benchmark stream), and a host that pulls both
// encoders of every camera through the host interfaces, one thread per
// stream reader, as the reference host does.
//
//   stream_cost_bench <receivers> <seconds> realtime|fast [video file] [pause seconds] [minimal]
//
// Measured over the window after a warm-up, and printed as "<name> <value>"
// lines:
// - the CPU time of the plug-in's own threads (reader and watchdog threads,
//   from the kernel's per-thread counts) less the time their device reads
//   spent in the emulator (DeviceReadProbe), plus the CPU time the host's
//   stream threads spent inside getNextData and the release of its packets;
//   as seconds per stream-hour (a stream-hour being an hour of 20 Mbit/s as
//   delivered by the device reads) and as a share of one core per stream;
// - resident memory per receiver: the growth of the process from before the
//   plug-in started (the emulator's video already loaded) to the end of the
//   window, divided by the receivers; it includes the emulator's own state
//   per receiver; the process's resident memory before and after, whole;
// - per-frame latency inside the plug-in: from the return of the device read
//   that completed a frame to getNextData returning it.
// In fast mode the emulator delivers as fast as the plug-in reads, so the
// frame-rate watch is switched off (as a host's configuration can), and the
// latency includes the time frames wait in their queue.
// Also the time from the plug-in's start until every stream delivered its
// first frame, and the latency of the host's discovery calls
// (findCameras, createCameraManager) while the receivers search.
// With a pause, the host threads begin to read only that long after their
// readers were made, as a host that starts its threads late: the frame
// queues fill first, and the window (after the warm-up) shows what stays of
// that burst.
// Memory is also sampled every 100 ms from the first device read that
// delivered bytes to the end of the window: per receiver, the footprint
// (over the resident memory before the plug-in started) and the growth since
// that first read, the worst of each, and the footprint at every sample.
// With "minimal", the plug-in is replaced by MinimalIngest, which reads the
// same streams from the same emulated receivers and drops them, for as long;
// only the memory figures are printed. The difference between the two runs
// at each moment is what the plug-in holds beyond reading the bytes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/DeviceReadProbe.h"
#include "bench/HostSession.h"
#include "bench/MinimalIngest.h"
#include "bench/Percentiles.h"
#include "bench/Quiet.h"
#include "bench/ResidentSampler.h"
#include "bench/SimSite.h"
#include "bench/ThreadCpu.h"
#include "receiver/Settings.h"
#include "sdk/MediaDataPacket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kStreamBitsPerSecond = 20e6;

int64_t threadCpuNow()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t { t.tv_sec } * 1000000000 + t.tv_nsec;
}

// One host thread pulling one stream reader.
class HostStream {
public:
    HostStream(qvcip::StreamReader* reader, uint16_t pid, Clock::time_point start)
        : reader_(reader)
        , pid_(pid)
        , start_(start)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~HostStream()
    {
        done_.store(true);
        while (!finished_.load()) {
            reader_->interrupt();
            std::this_thread::sleep_for(1ms);
        }
        thread_.join();
        reader_->releaseRef();
    }
    HostStream(const HostStream&) = delete;
    HostStream& operator=(const HostStream&) = delete;

    pid_t tid() const { return tid_.load(); }
    void measure(bool on) { measuring_.store(on); }
    std::chrono::nanoseconds inCallCpu() const { return std::chrono::nanoseconds(inCall_.load()); }
    uint64_t frames() const { return frames_.load(); }
    // When the first frame came; the epoch while none has.
    Clock::time_point firstFrame() const { return Clock::time_point(Clock::duration(firstFrame_.load())); }
    // Moves the latencies (milliseconds) gathered while measuring into all.
    void takeLatencies(bench::Percentiles& all, std::size_t& unmatched)
    {
        std::lock_guard lock(mutex_);
        for (const double value : latencies_)
            all.add(value);
        unmatched += unmatched_;
        latencies_.clear();
        unmatched_ = 0;
    }

private:
    void run()
    {
        tid_.store(bench::currentThreadId());
        while (!done_.load() && Clock::now() < start_)
            std::this_thread::sleep_for(10ms);
        while (!done_.load()) {
            const int64_t before = threadCpuNow();
            qvcip::MediaDataPacket* packet = nullptr;
            const int result = reader_->getNextData(&packet);
            const Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> completed;
            if (result == 0 && packet) {
                completed
                    = bench::probe::completedAt(pid_, static_cast<const uint8_t*>(packet->data()), packet->dataSize());
            }
            const int64_t afterCall = threadCpuNow();
            if (packet)
                packet->releaseRef();
            const int64_t spent = (afterCall - before) + (threadCpuNow() - afterCall);
            if (result == 0 && packet && firstFrame_.load() == 0)
                firstFrame_.store(now.time_since_epoch().count());
            if (!measuring_.load())
                continue;
            inCall_.fetch_add(spent);
            if (result != 0)
                continue;
            frames_.fetch_add(1);
            std::lock_guard lock(mutex_);
            if (completed)
                latencies_.push_back(std::chrono::duration<double, std::milli>(now - *completed).count());
            else
                ++unmatched_;
        }
        finished_.store(true);
    }

    qvcip::StreamReader* reader_;
    const uint16_t pid_;
    const Clock::time_point start_;
    std::atomic<bool> done_ { false };
    std::atomic<bool> finished_ { false };
    std::atomic<bool> measuring_ { false };
    std::atomic<pid_t> tid_ { 0 };
    std::atomic<int64_t> inCall_ { 0 };
    std::atomic<uint64_t> frames_ { 0 };
    std::atomic<Clock::rep> firstFrame_ { 0 };
    // Guards latencies_ and unmatched_.
    std::mutex mutex_;
    std::vector<double> latencies_;
    std::size_t unmatched_ = 0;
    std::thread thread_;
};

std::chrono::nanoseconds sum(
    const bench::ThreadTimes& before, const bench::ThreadTimes& after, const std::set<pid_t>& excluded, int& threads)
{
    std::chrono::nanoseconds total { 0 };
    threads = 0;
    for (const auto& [tid, time] : after) {
        if (excluded.count(tid))
            continue;
        const auto it = before.find(tid);
        total += time - (it == before.end() ? std::chrono::nanoseconds { 0 } : it->second);
        ++threads;
    }
    return total;
}

// Per receiver, in MiB: the worst footprint and growth, and the footprint
// at every sample.
void printMemory(const bench::ResidentSampler& sampler, int receivers)
{
    const std::vector<long> samples = sampler.samples();
    const auto mib = [receivers](long bytes) { return static_cast<double>(bytes) / receivers / (1 << 20); };
    double footprint = 0, growth = 0;
    std::string series;
    for (const long resident : samples) {
        footprint = std::max(footprint, mib(resident - sampler.baseline()));
        growth = std::max(growth, mib(resident - samples.front()));
        char value[32];
        std::snprintf(value, sizeof value, "%s%.3f", series.empty() ? "" : ",", mib(resident - sampler.baseline()));
        series += value;
    }
    std::printf("footprint_max_mib_per_rx %.3f\ngrowth_max_mib_per_rx %.3f\nfootprint_samples %zu\n", footprint, growth,
        samples.size());
    std::printf("footprint_series_mib_per_rx %s\n", series.empty() ? "-" : series.c_str());
    // The heap's bytes in use over its first sample: what is live rather
    // than kept by the allocator.
    const std::vector<long> heap = sampler.heapSamples();
    double heapGrowth = 0;
    for (const long bytes : heap)
        heapGrowth = std::max(heapGrowth, mib(bytes - heap.front()));
    std::printf("heap_growth_max_mib_per_rx %.3f\n", heapGrowth);
}

// The baseline run: the bytes read and dropped, as long as the plug-in's run.
int runMinimal(int receivers, int seconds, int pauseSeconds, long rssBefore)
{
    bench::ResidentSampler sampler(rssBefore);
    std::optional<bench::Quiet> quiet;
    quiet.emplace();
    bench::MinimalIngest ingest(receivers);
    const auto giveUp = Clock::now() + 60s;
    while (ingest.capturing() < receivers && Clock::now() < giveUp)
        std::this_thread::sleep_for(20ms);
    if (ingest.capturing() < receivers || !bench::probe::active()) {
        quiet.reset();
        std::fprintf(stderr, "stream_cost_bench: the minimal reader could not capture every receiver\n");
        return 1;
    }
    std::this_thread::sleep_for(4s + std::chrono::seconds(pauseSeconds + seconds));
    sampler.stop();
    quiet.reset();
    std::printf(
        "receivers %d\nmode minimal\nrss_before_mib %.2f\n", receivers, static_cast<double>(rssBefore) / (1 << 20));
    printMemory(sampler, receivers);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <receivers> <seconds> realtime|fast [video file] [pause seconds]\n", argv[0]);
        return 2;
    }
    const int receivers = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const bool fast = std::strcmp(argv[3], "fast") == 0;
    const std::string video = argc > 4 && argv[4][0] != '\0' ? argv[4] : IT930X_BENCH_STREAM_DEFAULT;
    const int pauseSeconds = argc > 5 ? std::atoi(argv[5]) : 0;
    const bool minimal = argc > 6 && std::strcmp(argv[6], "minimal") == 0;

    bench::SimSite site(fast ? ite::sim::Pacing::Fast : ite::sim::Pacing::RealTime);
    site.addReceivers(receivers);
    for (int i = 0; i < receivers; ++i)
        site.addTransmitter(static_cast<uint16_t>(200 + i), i % 16, { static_cast<uint16_t>(i) }, video);
    if (fast)
        ite::settings.maxFramesPerSecond = -1;
    const long rssBefore = bench::residentBytes();
    if (minimal)
        return runMinimal(receivers, seconds, pauseSeconds, rssBefore);
    bench::ResidentSampler sampler(rssBefore);

    bool ready = false;
    double cpuSeconds = 0, readSeconds = 0, inCallSeconds = 0, streamHours = 0, windowSeconds = 0;
    int pluginThreads = 0;
    long rssAfter = 0;
    uint64_t frames = 0;
    bench::Percentiles latency;
    bench::Percentiles searchCalls;
    double allStreamingSeconds = -1;
    std::size_t unmatched = 0;
    {
        const auto pluginStart = Clock::now();
        bench::Quiet quiet;
        bench::HostSession host;
        const auto giveUp = Clock::now() + 120s;
        std::vector<qvcip::CameraInfo> list;
        const auto timed = [&searchCalls](auto&& call) {
            const auto before = Clock::now();
            auto result = call();
            searchCalls.add(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            return result;
        };
        while ((list = timed([&] { return host.findCameras(); })).size() < static_cast<std::size_t>(receivers)
            && Clock::now() < giveUp)
            std::this_thread::sleep_for(20ms);
        std::vector<qvcip::BaseCameraManager*> cameras;
        for (const qvcip::CameraInfo& info : list) {
            if (qvcip::BaseCameraManager* camera = timed([&] { return host.discovery().createCameraManager(info); }))
                cameras.push_back(camera);
        }
        std::vector<std::unique_ptr<HostStream>> streams;
        const auto readFrom = Clock::now() + std::chrono::seconds(pauseSeconds);
        for (qvcip::BaseCameraManager* camera : cameras) {
            for (int encoder = 0; encoder < 2; ++encoder) {
                if (qvcip::StreamReader* reader = bench::HostSession::liveReader(*camera, encoder))
                    streams.push_back(std::make_unique<HostStream>(reader, encoder == 0 ? 0x111 : 0x131, readFrom));
            }
        }
        ready = cameras.size() == static_cast<std::size_t>(receivers) && streams.size() == 2 * cameras.size();
        if (ready) {
            // The start-up exchanges end and the queues fill to their
            // working size.
            std::this_thread::sleep_for(4s + std::chrono::seconds(pauseSeconds));
            std::set<pid_t> excluded { bench::currentThreadId() };
            for (const auto& stream : streams)
                excluded.insert(stream->tid());
            for (const auto& stream : streams)
                stream->measure(true);
            const bench::ThreadTimes before = bench::threadCpuTimes();
            const auto readBefore = bench::probe::readCpuTime();
            const uint64_t bytesBefore = bench::probe::bytesRead();
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const bench::ThreadTimes after = bench::threadCpuTimes();
            const auto readAfter = bench::probe::readCpuTime();
            const uint64_t bytesAfter = bench::probe::bytesRead();
            windowSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            for (const auto& stream : streams)
                stream->measure(false);
            rssAfter = bench::residentBytes();
            sampler.stop();
            Clock::time_point last = pluginStart;
            for (const auto& stream : streams)
                last = std::max(last, stream->firstFrame());
            if (std::all_of(streams.begin(), streams.end(),
                    [](const auto& stream) { return stream->firstFrame() != Clock::time_point {}; }))
                allStreamingSeconds = std::chrono::duration<double>(last - pluginStart).count();

            const auto threads = sum(before, after, excluded, pluginThreads);
            readSeconds = std::chrono::duration<double>(readAfter - readBefore).count();
            for (const auto& stream : streams) {
                inCallSeconds += std::chrono::duration<double>(stream->inCallCpu()).count();
                frames += stream->frames();
                stream->takeLatencies(latency, unmatched);
            }
            cpuSeconds = std::chrono::duration<double>(threads).count() - readSeconds + inCallSeconds;
            streamHours = static_cast<double>(bytesAfter - bytesBefore) * 8 / kStreamBitsPerSecond / 3600;
        }
        streams.clear();
        for (qvcip::BaseCameraManager* camera : cameras)
            camera->releaseRef();
    }
    if (!ready || !bench::probe::active()) {
        std::fprintf(stderr, "stream_cost_bench: the cameras did not all stream (or no device read was seen)\n");
        return 1;
    }
    std::printf("receivers %d\npacing %s\nwindow_s %.2f\nplugin_threads %d\n", receivers, fast ? "fast" : "realtime",
        windowSeconds, pluginThreads);
    std::printf("plugin_cpu_s %.4f\nemulator_read_cpu_s %.4f\nhost_in_call_cpu_s %.4f\nstream_hours %.6f\n", cpuSeconds,
        readSeconds, inCallSeconds, streamHours);
    std::printf("cpu_s_per_stream_hour %.2f\ncore_percent_per_stream %.4f\n", cpuSeconds / streamHours,
        cpuSeconds / (streamHours * 3600) * 100);
    std::printf("rss_before_mib %.2f\nrss_after_mib %.2f\n", static_cast<double>(rssBefore) / (1 << 20),
        static_cast<double>(rssAfter) / (1 << 20));
    std::printf("rss_per_receiver_mib %.2f\nframes %llu\nlatency_unmatched %zu\n",
        static_cast<double>(rssAfter - rssBefore) / receivers / (1 << 20), static_cast<unsigned long long>(frames),
        unmatched);
    latency.print("frame_latency_ms");
    std::printf("all_streaming_s %.2f\n", allStreamingSeconds);
    searchCalls.print("search_host_call_ms");
    printMemory(sampler, receivers);
    return 0;
}

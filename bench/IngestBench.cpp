// The ingest path (device buffer, packet step, demultiplexer, frame assembly,
// frame queues with consumers draining them) against three yardsticks over
// the same bytes: the memory floor, a tight reference demultiplexer and
// libavformat's demuxer. The large stream is made by scripts/make-bench-stream
// (its path can be given in IT930X_BENCH_STREAM); without it only the fixture
// and the synthetic stream run.
//
// The ingest rate counts the bytes fed, so it is shown with the frames that
// never reached a consumer (a full queue drops its oldest): a run that lost
// frames measured work nobody received. IT930X_BENCH_READER_CPU and
// IT930X_BENCH_CONSUMER_CPU pin the feeding thread (and the yardsticks) and
// the consumer threads (to one core, or to one each), so that the consumers
// never wait for the reader's core.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "bench/AvformatDemux.h"
#include "bench/FrameConsumers.h"
#include "bench/ReferenceDemux.h"
#include "bench/TsStreams.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChunk = ite::DeviceBuffer::kReadSize;
// Larger than the last-level cache, so every pass reads from memory.
constexpr std::size_t kStreamBytes = 48u << 20;

enum class Input { Fixture, Synthetic, Large };

std::string largeStreamPath()
{
    const char* path = std::getenv("IT930X_BENCH_STREAM");
    return path && *path ? path : IT930X_BENCH_STREAM_DEFAULT;
}

const std::vector<uint8_t>& stream(Input input)
{
    switch (input) {
    case Input::Fixture: {
        static const std::vector<uint8_t> fixture
            = bench::repeatedFile(IT930X_TS_DATA_DIR "/two-streams.ts", kStreamBytes);
        return fixture;
    }
    case Input::Synthetic: {
        static const std::vector<uint8_t> synthetic = bench::syntheticStream(kStreamBytes);
        return synthetic;
    }
    case Input::Large:
        break;
    }
    static const std::vector<uint8_t> large = bench::wholeFile(largeStreamPath());
    return large;
}

// False (and the benchmark skipped) when the stream is missing.
bool haveStream(benchmark::State& state, Input input)
{
    if (stream(input).size() >= kChunk)
        return true;
    state.SkipWithError(("no stream; make it with scripts/make-bench-stream (" + largeStreamPath() + ")").c_str());
    return false;
}

// Whole chunks only, as the device delivers them.
std::size_t chunkedSize(const std::vector<uint8_t>& bytes)
{
    return bytes.size() / kChunk * kChunk;
}

void setThroughput(benchmark::State& state, std::size_t bytes)
{
    const auto total = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["packets_per_second"] = benchmark::Counter(total / 188, benchmark::Counter::kIsRate);
}

// One pass of a yardstick over the stream, chunk by chunk. Out of line, so
// that an instruction count can take the passes without the stream's
// loading.
template <typename Yardstick> [[gnu::noinline]] void walk(Yardstick& walker, const uint8_t* bytes, std::size_t size)
{
    for (std::size_t at = 0; at < size; at += kChunk)
        walker.run(bytes + at, kChunk);
}

// One of the yardsticks over the stream, chunk by chunk.
template <typename Yardstick> void yardstick(benchmark::State& state, Input input)
{
    if (!haveStream(state, input))
        return;
    const std::vector<uint8_t>& bytes = stream(input);
    const std::size_t size = chunkedSize(bytes);
    bench::pinTo("IT930X_BENCH_READER_CPU");
    Yardstick walker;
    for (auto _ : state) {
        walk(walker, bytes.data(), size);
        benchmark::DoNotOptimize(&walker);
    }
    setThroughput(state, size);
    if constexpr (requires { walker.frameCount; })
        state.counters["frames"] = static_cast<double>(walker.frameCount) / static_cast<double>(state.iterations());
}

void memoryFloor(benchmark::State& state, Input input)
{
    yardstick<bench::MemoryFloor>(state, input);
}

void tightReference(benchmark::State& state, Input input)
{
    yardstick<bench::ReferenceDemux>(state, input);
}

// libavformat reads the whole stream per pass through its own I/O layer.
void libavformat(benchmark::State& state, Input input)
{
    if (!haveStream(state, input))
        return;
    const std::vector<uint8_t>& bytes = stream(input);
    const std::size_t size = chunkedSize(bytes);
    bench::pinTo("IT930X_BENCH_READER_CPU");
    bench::AvformatDemux demux;
    for (auto _ : state) {
        if (!demux.run(bytes.data(), size)) {
            state.SkipWithError("libavformat could not open the stream");
            return;
        }
    }
    setThroughput(state, size);
    state.counters["frames"] = static_cast<double>(demux.frameCount) / static_cast<double>(state.iterations());
}

// Allocations of the packet steps, split by whether the step completed a
// frame (a payload unit start on a video PID) or only queued a packet.
struct StepAllocations {
    uint64_t packetSteps = 0;
    uint64_t packetAllocations = 0;
    uint64_t frameSteps = 0;
    uint64_t frameAllocations = 0;
    // The video PIDs that started frames.
    std::set<uint16_t> pidsStarted;
};

// The stream cut into chunks, each swapped into the device buffer and back,
// so that the reader reads the bytes where they are, as the yardsticks do
// (the copy a device read makes happens in the driver).
std::vector<std::vector<uint8_t>> chunksOf(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> chunks;
    for (std::size_t at = 0; at + kChunk <= bytes.size(); at += kChunk)
        chunks.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + kChunk));
    return chunks;
}

void ingestPass(ite::DevReader& reader, std::vector<std::vector<uint8_t>>& chunks, StepAllocations* count)
{
    ite::DeviceBuffer& buffer = reader.deviceBuffer();
    for (std::vector<uint8_t>& chunk : chunks) {
        const uint8_t* bytes = chunk.data();
        const uint64_t beforeFeed = bench::allocationsOnThisThread();
        buffer.swapIn(chunk);
        if (count)
            count->packetAllocations += bench::allocationsOnThisThread() - beforeFeed;
        for (const uint8_t* p = bytes; p < bytes + kChunk; p += 188) {
            const uint64_t before = bench::allocationsOnThisThread();
            reader.readStep(false);
            if (!count)
                continue;
            const uint64_t made = bench::allocationsOnThisThread() - before;
            const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
            if ((p[1] & 0x40) && ite::isVideoPid(pid)) {
                ++count->frameSteps;
                count->frameAllocations += made;
                count->pidsStarted.insert(pid);
            } else {
                ++count->packetSteps;
                count->packetAllocations += made;
            }
        }
        // The chunk goes back where it came from for the next pass.
        buffer.swapIn(chunk);
    }
}

void ingest(benchmark::State& state, Input input)
{
    if (!haveStream(state, input))
        return;
    const std::vector<uint8_t>& bytes = stream(input);
    const std::size_t size = chunkedSize(bytes);
    std::vector<std::vector<uint8_t>> chunks = chunksOf(bytes);
    bench::pinTo("IT930X_BENCH_READER_CPU");
    ite::DevReader reader;
    reader.subscribe(ite::kVideoPid0);
    reader.subscribe(ite::kVideoPid1);
    bench::FrameConsumers consumers(reader);
    // The first pass brings queues and pool to their working size.
    ingestPass(reader, chunks, nullptr);

    consumers.settle();
    const uint64_t takenBefore = consumers.frames();
    for (auto _ : state)
        ingestPass(reader, chunks, nullptr);
    // After the timed loop: the wait is not timed.
    consumers.settle();
    const uint64_t taken = consumers.frames() - takenBefore;
    // Allocations are counted over one more pass, so that counting them does
    // not slow the timed ones.
    StepAllocations count;
    ingestPass(reader, chunks, &count);

    setThroughput(state, size);
    const auto ratio = [](uint64_t a, uint64_t b) { return b ? static_cast<double>(a) / static_cast<double>(b) : 0.0; };
    state.counters["allocs_per_packet"] = ratio(count.packetAllocations, count.packetSteps);
    state.counters["allocs_per_frame"] = ratio(count.frameAllocations, count.frameSteps);
    state.counters["allocs_all_per_packet"]
        = ratio(count.packetAllocations + count.frameAllocations, count.packetSteps + count.frameSteps);
    // Frames a pass completes (the one left assembling at a pass's end is
    // completed by the next), against those the consumers took in the timed
    // passes. Where the stream wraps from its end to its start, each PID's
    // continuity counter jumps, so the frame across the wrap is rightly
    // discarded as broken: a pass delivers one frame fewer per PID than it
    // starts, the frames of the stream once.
    const double perPass = static_cast<double>(count.frameSteps - count.pidsStarted.size());
    const double sent = perPass * static_cast<double>(state.iterations());
    state.counters["frames"] = perPass;
    state.counters["frames_lost"] = std::max(0.0, sent - static_cast<double>(taken));
    state.counters["lost_share"] = sent > 0 ? std::max(0.0, sent - static_cast<double>(taken)) / sent : 0.0;
}

BENCHMARK_CAPTURE(memoryFloor, fixture, Input::Fixture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tightReference, fixture, Input::Fixture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libavformat, fixture, Input::Fixture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ingest, fixture, Input::Fixture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(memoryFloor, synthetic, Input::Synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tightReference, synthetic, Input::Synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libavformat, synthetic, Input::Synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ingest, synthetic, Input::Synthetic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(memoryFloor, large, Input::Large)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tightReference, large, Input::Large)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libavformat, large, Input::Large)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ingest, large, Input::Large)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the console report and keeps each run's throughput for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that the ratio lines can be read back.
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the runs.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration || median) && run.counters.count("bytes_per_second"))
                throughput_[run.run_name.str()] = run.counters.at("bytes_per_second");
        }
    }

    // One line per stream; a ratio whose runs are missing is left out.
    void printRatios() const
    {
        for (const char* input : { "fixture", "synthetic", "large" }) {
            const double path = find("ingest", input);
            if (path <= 0)
                continue;
            std::string line = input;
            line.resize(10, ' ');
            const auto add = [&](const char* name, double value) {
                if (value <= 0)
                    return;
                char text[96];
                std::snprintf(text, sizeof text, "%s%s = %.3f", line.size() > 10 ? ", " : "", name, value);
                line += text;
            };
            const double reference = find("tightReference", input);
            const double avformat = find("libavformat", input);
            const double floor = find("memoryFloor", input);
            add("ingest / tight reference", reference > 0 ? path / reference : 0);
            add("ingest / libavformat", avformat > 0 ? path / avformat : 0);
            add("ingest / memory floor", floor > 0 ? path / floor : 0);
            add("tight reference / memory floor", floor > 0 ? reference / floor : 0);
            std::printf("%s\n", line.c_str());
        }
    }

private:
    double find(const std::string& name, const std::string& input) const
    {
        for (const auto& [key, value] : throughput_) {
            if (key.rfind(name + "/" + input, 0) == 0)
                return value;
        }
        return 0;
    }

    std::map<std::string, double> throughput_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

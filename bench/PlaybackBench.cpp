// Recordings by time, through the console in this process on loopback:
//  - /spans over SEGMENTS segments (the fixture's sub-stream cut every
//    second, a 2 s hole every 500 segments): the first answer without an
//    index file (every segment read), the first of a fresh console with
//    the file, and the answers after (median, p99); the old whole-folder
//    scan of every segment's boxes for comparison;
//  - /get of ten minutes of the main stream (60 s segments) in MB/s against
//    reading the same segment files whole with read(2), best of three, page
//    cache warm;
//  - the time to the first byte of a one-hour range of the sub-stream (300 s
//    segments) starting in the middle of a segment, as fragments and as one
//    movie box.
// The data goes to build/bench-data/playback-bench and is removed after.
//
//   playback_bench [SEGMENTS=10000]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <httplib.h>

#include "bench/FixtureLoop.h"
#include "bench/Percentiles.h"
#include "host/base/UtcTime.h"
#include "host/console/ConsoleServer.h"
#include "host/console/RecordingRoutes.h"
#include "host/record/FragmentedMp4.h"
#include "host/record/SegmentCatalog.h"
#include "host/record/SegmentIndex.h"
#include "host/record/SegmentRecorder.h"
#include "tests/host/FreePort.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kStartUs = 1798200000000000; // 2026-12-25T12:00:00Z

using Frame = bench::FixtureFrame;
using bench::loadLoop;

// Records frames [0, n) of the loop at 25 fps from kStartUs, but for those
// skip() says never came.
template <typename Skip>
void record(
    const std::vector<Frame>& loop, std::size_t n, const std::string& folder, std::chrono::seconds segment, Skip&& skip)
{
    qvhost::SegmentRecorder recorder({ folder, "bench", segment });
    const int64_t loopTicks = int64_t(loop.size()) * 3600;
    static const std::string camera = "466";
    bool skipped = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (skip(i)) {
            skipped = true;
            continue;
        }
        const Frame& f = loop[i % loop.size()];
        const int64_t ticks = f.pts90k - loop.front().pts90k + int64_t(i / loop.size()) * loopTicks;
        const qvhost::DeliveredFrame frame { camera, 0, reinterpret_cast<const uint8_t*>(f.bytes.data()),
            f.bytes.size(), static_cast<uint64_t>(kStartUs + ticks * 100 / 9), skipped, Clock::now() };
        recorder.frame(frame);
        skipped = false;
    }
    recorder.close();
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string at(double seconds)
{
    return qvhost::UtcTime::format(kStartUs + int64_t(seconds * 1e6));
}

// A console serving the folder's recordings.
class Console {
public:
    explicit Console(const std::string& folder)
        : port_(qvhost::test::freeLoopbackPort())
        , server_("127.0.0.1", port_, std::nullopt)
        , routes_(folder)
    {
        server_.add(routes_);
        std::string error;
        if (!server_.start(&error)) {
            std::fprintf(stderr, "playback_bench: %s\n", error.c_str());
            std::exit(1);
        }
        client_.set_read_timeout(300);
    }
    ~Console() { server_.stop(); }
    httplib::Client& client() { return client_; }

private:
    int port_;
    qvhost::ConsoleServer server_;
    qvhost::RecordingRoutes routes_;
    httplib::Client client_ { "127.0.0.1", port_ };
};

// Body bytes of a GET and the time to its first byte and to its end.
struct Fetched {
    uint64_t bytes = 0;
    double firstMs = 0;
    double totalMs = 0;
    int status = 0;
};

Fetched fetch(httplib::Client& client, const std::string& path)
{
    Fetched f;
    const auto start = Clock::now();
    const auto result = client.Get(path.c_str(), [&](const char*, std::size_t n) {
        if (f.bytes == 0)
            f.firstMs = msSince(start);
        f.bytes += n;
        return true;
    });
    f.totalMs = msSince(start);
    f.status = result ? result->status : 0;
    return f;
}

// Reads the files whole through read(2); their bytes.
uint64_t readWhole(const std::vector<std::string>& files)
{
    std::vector<char> buffer(1 << 20);
    uint64_t total = 0;
    for (const std::string& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += uint64_t(n);
        if (fd >= 0)
            ::close(fd);
    }
    return total;
}

// The finished segments under the output folder, by name.
std::vector<std::string> segmentsUnder(const fs::path& outDir)
{
    std::vector<std::string> files;
    for (const auto& s : qvhost::SegmentCatalog::list(outDir.string()))
        files.push_back(s.path);
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t segments = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const std::string fixtures = IT930X_TS_FIXTURES;
    const fs::path work = fs::path(QVHOST_BENCH_DIR) / "playback-bench";
    fs::remove_all(work);
    const auto main = loadLoop(fixtures + "/two-streams.0x111");
    const auto sub = loadLoop(fixtures + "/two-streams.0x131");

    // The spans. A segment takes 30 frames (its keyframes are 1.2 s apart
    // once past a second); 50 frames go missing every 500 segments.
    {
        const std::string folder = (work / "spans/466/0").string();
        const std::size_t perSegment = sub.size();
        record(sub, segments * perSegment, folder, std::chrono::seconds(1),
            [&](std::size_t i) { return i % (500 * perSegment) >= 500 * perSegment - 50; });
        const std::size_t files = segmentsUnder(work / "spans").size();
        const std::string spans = "/api/recordings/466/0/spans?start=" + at(-60) + "&end=" + at(1e6);
        auto start = Clock::now();
        const auto old = qvhost::SegmentCatalog::list((work / "spans").string());
        const double oldMs = msSince(start);
        double rebuildMs = 0, loadMs = 0;
        std::size_t listed = 0;
        {
            Console console((work / "spans").string());
            start = Clock::now();
            const auto first = console.client().Get(spans.c_str());
            rebuildMs = msSince(start);
            listed = first ? std::count(first->body.begin(), first->body.end(), '{') - 1 : 0;
        }
        Console console((work / "spans").string());
        start = Clock::now();
        console.client().Get(spans.c_str());
        loadMs = msSince(start);
        bench::Percentiles warm, day, page;
        const std::string lastDay = "/api/recordings/466/0/spans?start=" + at(-86400 + 14000) + "&end=" + at(14000);
        for (int i = 0; i < 200; ++i) {
            start = Clock::now();
            console.client().Get(spans.c_str());
            warm.add(msSince(start));
            start = Clock::now();
            console.client().Get(lastDay.c_str());
            day.add(msSince(start));
            start = Clock::now();
            console.client().Get("/api/recordings?limit=100");
            page.add(msSince(start));
        }
        std::printf("/spans over %zu segments (%zu spans):\n", files, listed);
        std::printf("  old listing (every segment's boxes)   %9.1f ms (%zu segments)\n", oldMs, old.size());
        std::printf("  first answer, no index file           %9.1f ms\n", rebuildMs);
        std::printf("  first answer of a fresh console       %9.1f ms (index file %llu bytes)\n", loadMs,
            static_cast<unsigned long long>(fs::file_size(folder + "/" + qvhost::SegmentIndex::kFileName)));
        std::printf(
            "  every span, then                      %9.3f ms median %9.3f ms p99\n", warm.at(0.5), warm.at(0.99));
        std::printf(
            "  the last day, then                    %9.3f ms median %9.3f ms p99\n", day.at(0.5), day.at(0.99));
        std::printf(
            "  /api/recordings?limit=100, then       %9.3f ms median %9.3f ms p99\n", page.at(0.5), page.at(0.99));
        fs::remove_all(work / "spans");
    }

    // Throughput: ten minutes of the main stream.
    {
        const std::string folder = (work / "get/466/0").string();
        record(main, 600 * 25, folder, std::chrono::seconds(60), [](std::size_t) { return false; });
        const auto files = segmentsUnder(work / "get");
        Console console((work / "get").string());
        const std::string fragments = "/api/recordings/466/0/get?start=" + at(0) + "&duration=600";
        double plainBest = 0, getBest = 0, wholeBest = 0, servedBest = 0;
        uint64_t plainBytes = 0, getBytes = 0, wholeBytes = 0;
        readWhole(files);
        for (int round = 0; round < 3; ++round) {
            auto start = Clock::now();
            plainBytes = readWhole(files);
            plainBest = std::max(plainBest, double(plainBytes) / 1e6 / (msSince(start) / 1e3));
            // The same files as the console serves a segment.
            start = Clock::now();
            uint64_t served = 0;
            for (const std::string& file : files)
                served += fetch(console.client(), "/api/recordings/466/0/" + fs::path(file).filename().string()).bytes;
            servedBest = std::max(servedBest, double(served) / 1e6 / (msSince(start) / 1e3));
            const Fetched got = fetch(console.client(), fragments);
            getBytes = got.bytes;
            getBest = std::max(getBest, double(got.bytes) / 1e6 / (got.totalMs / 1e3));
            const Fetched whole = fetch(console.client(), fragments + "&format=mp4");
            wholeBytes = whole.bytes;
            wholeBest = std::max(wholeBest, double(whole.bytes) / 1e6 / (whole.totalMs / 1e3));
        }
        std::printf("/get of 600 s of the main stream (%zu segments of 60 s), best of 3:\n", files.size());
        std::printf("  read(2) of the segment files          %9.0f MB/s (%llu bytes)\n", plainBest,
            static_cast<unsigned long long>(plainBytes));
        std::printf("  the segment files over the console    %9.0f MB/s\n", servedBest);
        std::printf(
            "  /get, fragments                       %9.0f MB/s (%llu bytes), %.2f of read(2), %.2f of the files "
            "served\n",
            getBest, static_cast<unsigned long long>(getBytes), getBest / plainBest, getBest / servedBest);
        std::printf(
            "  /get, format=mp4                      %9.0f MB/s (%llu bytes), %.2f of read(2), %.2f of the files "
            "served\n",
            wholeBest, static_cast<unsigned long long>(wholeBytes), wholeBest / plainBest, wholeBest / servedBest);
        fs::remove_all(work / "get");
    }

    // The first byte of an hour.
    {
        const std::string folder = (work / "hour/466/0").string();
        record(sub, 2 * 3600 * 25, folder, std::chrono::seconds(300), [](std::size_t) { return false; });
        // What reading one real segment's fragments costs, once, when the
        // index has no line for it.
        const auto hourFiles = segmentsUnder(work / "hour");
        auto start = Clock::now();
        for (const std::string& file : hourFiles)
            qvhost::SegmentIndex::scan(folder, fs::path(file).filename().string());
        const double scanMs = msSince(start) / double(hourFiles.size());
        const auto layout = qvhost::FragmentedMp4::scan(hourFiles.front());
        Console console((work / "hour").string());
        // From 150 s into the seventh segment.
        const std::string hour = "/api/recordings/466/0/get?start=" + at(1950) + "&duration=3600";
        bench::Percentiles fragments, whole;
        uint64_t bytes = 0;
        for (int i = 0; i < 5; ++i) {
            const Fetched f = fetch(console.client(), hour);
            fragments.add(f.firstMs);
            bytes = f.bytes;
            whole.add(fetch(console.client(), hour + "&format=mp4").firstMs);
        }
        std::printf("time to the first byte of one hour of the sub-stream (%llu bytes), median of 5:\n",
            static_cast<unsigned long long>(bytes));
        std::printf("  fragments                             %9.2f ms\n", fragments.at(0.5));
        std::printf("  format=mp4                            %9.2f ms\n", whole.at(0.5));
        std::printf("indexing one 300 s segment (%llu fragments) without its line %.2f ms\n",
            static_cast<unsigned long long>(layout ? layout->fragments : 0), scanMs);
    }
    fs::remove_all(work);
    return 0;
}

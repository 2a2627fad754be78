// What a host sees of findCameras and createCameraManager while the
// receivers work: some stream (and ran their start-up exchange), some
// search for ever on an empty air, and every few seconds a transmitter
// moves to another channel, so that its receiver loses it, searches and
// configures again. One host thread polls the camera list, another asks for
// the camera of every record it has seen, both as fast as a busy host would;
// each call's wall time is recorded.
//
//   host_calls_bench [receivers (8)] [seconds (40)]
//
// Prints "<name> <value>" lines (milliseconds): the median, 99th percentile
// and maximum of each call, and how many calls took longer than 100 ms.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/HostSession.h"
#include "bench/Percentiles.h"
#include "bench/Quiet.h"
#include "bench/SimSite.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const Clock::time_point kStart = Clock::now();

// Each call's time, and when (seconds into the run) the slowest came.
struct CallTimes {
    bench::Percentiles all;
    std::size_t slow = 0;
    double slowest = 0;
    double slowestAt = 0;

    void add(double ms)
    {
        all.add(ms);
        slow += ms > 100.0;
        if (ms > slowest) {
            slowest = ms;
            slowestAt = millisecondsSince(kStart) / 1000.0;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int receivers = argc > 1 ? std::atoi(argv[1]) : 8;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 40;
    const int streaming = receivers / 2;

    bench::SimSite site(ite::sim::Pacing::RealTime);
    site.addReceivers(receivers);
    std::vector<std::shared_ptr<ite::sim::Transmitter>> transmitters;
    for (int i = 0; i < streaming; ++i)
        transmitters.push_back(
            site.addTransmitter(static_cast<uint16_t>(100 + i), (i * 4) % 16, { static_cast<uint16_t>(i) }));

    CallTimes find;
    CallTimes create;
    std::size_t cameras = 0;
    {
        bench::Quiet quiet;
        bench::HostSession host;
        std::atomic<bool> done { false };
        std::mutex recordsMutex; // guards records
        std::map<std::string, qvcip::CameraInfo> records;

        std::thread poller([&] {
            while (!done.load()) {
                const auto start = Clock::now();
                const std::vector<qvcip::CameraInfo> list = host.findCameras();
                find.add(millisecondsSince(start));
                {
                    std::lock_guard lock(recordsMutex);
                    for (const qvcip::CameraInfo& info : list)
                        records[std::string(info.uid, strnlen(info.uid, sizeof info.uid))] = info;
                }
                std::this_thread::sleep_for(10ms);
            }
        });
        std::thread creator([&] {
            while (!done.load()) {
                std::vector<qvcip::CameraInfo> known;
                {
                    std::lock_guard lock(recordsMutex);
                    for (const auto& [uid, info] : records)
                        known.push_back(info);
                }
                for (const qvcip::CameraInfo& info : known) {
                    const auto start = Clock::now();
                    qvcip::BaseCameraManager* camera = host.discovery().createCameraManager(info);
                    create.add(millisecondsSince(start));
                    if (camera)
                        camera->releaseRef();
                }
                std::this_thread::sleep_for(50ms);
            }
        });
        // Every 6 s the next streaming transmitter moves three channels on.
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::size_t next = 0;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(6s);
            if (transmitters.empty())
                continue;
            auto& tx = transmitters[next++ % transmitters.size()];
            tx->setChannel((tx->channel() + 3) % 16);
        }
        done.store(true);
        poller.join();
        creator.join();
        cameras = records.size();
    }
    std::printf("receivers %d\nstreaming %d\nseconds %d\ncameras_seen %zu\n", receivers, streaming, seconds, cameras);
    find.all.print("findCameras_ms");
    std::printf("findCameras_over_100ms %zu\nfindCameras_slowest_at_s %.1f\n", find.slow, find.slowestAt);
    create.all.print("createCameraManager_ms");
    std::printf(
        "createCameraManager_over_100ms %zu\ncreateCameraManager_slowest_at_s %.1f\n", create.slow, create.slowestAt);
    return 0;
}

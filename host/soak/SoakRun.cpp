#include "host/soak/SoakRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/base/RecordText.h"
#include "host/session/PluginLibrary.h"
#include "host/soak/HostCallLoops.h"
#include "host/soak/ProcessFigures.h"
#include "host/soak/SoakScenario.h"
#include "platform/MutexLocker.h"

namespace soak {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The transport-stream PIDs of the transmitters' two encoders.
constexpr uint16_t kEncoderPids[TalliedCamera::kEncoders] = { 0x111, 0x131 };
constexpr auto kTick = std::chrono::milliseconds(250);

double secondsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

SoakRun::SoakRun(Options options)
    : options_(std::move(options))
{
}

std::vector<std::shared_ptr<TalliedCamera>> SoakRun::cameras() const
{
    ite::MutexLocker lock(camerasMutex_);
    return cameras_;
}

int SoakRun::warmUpSeconds() const
{
    if (options_.warmUpSeconds > 0)
        return std::min(options_.warmUpSeconds, options_.seconds);
    return std::min(std::max(options_.seconds / 10, 60), options_.seconds / 2);
}

void SoakRun::acquireCameras(qvcip::CameraDiscoveryManager& discovery)
{
    std::vector<qvcip::CameraInfo> records(qvcip::kCameraArraySize);
    const int found = discovery.findCameras(records.data(), "");
    ++acquireFinds_;
    for (int i = 0; i < found; ++i) {
        const qvcip::CameraInfo& record = records[static_cast<std::size_t>(i)];
        const std::string id = qvhost::recordText(record.uid);
        const auto held = cameras();
        if (std::any_of(held.begin(), held.end(), [&](const auto& c) { return c->id() == id; }))
            continue;
        qvcip::BaseCameraManager* camera = discovery.createCameraManager(record);
        ++acquireCreates_;
        if (!camera)
            continue;
        auto soakCamera = std::make_shared<TalliedCamera>(camera, record, start_,
            std::array<const FixtureFrames*, TalliedCamera::kEncoders> { &fixtures_[0], &fixtures_[1] });
        for (int n = 0; n < TalliedCamera::kEncoders; ++n)
            if (const qvhost::EncoderStream* stream = soakCamera->session().stream(n))
                streams_.push_back({ "camera " + id + " encoder " + std::to_string(n), &soakCamera->tally(n), stream });
        std::printf("soak: %.1f s: camera %s streaming\n", secondsBetween(start_, SteadyClock::now()), id.c_str());
        ite::MutexLocker lock(camerasMutex_);
        cameras_.push_back(std::move(soakCamera));
    }
}

void SoakRun::watchStalls(SteadyClock::time_point now)
{
    for (StreamState& state : streams_) {
        const FrameTally::Figures figures = state.tally->figures();
        if (state.stalled || !figures.last)
            continue;
        if (now - *figures.last > std::chrono::seconds(options_.stallSeconds)) {
            state.stalled = true;
            std::printf("soak: %.1f s: %s: no frame for %d s\n", secondsBetween(start_, now), state.label.c_str(),
                options_.stallSeconds);
        }
    }
}

uint64_t SoakRun::framesDelivered() const
{
    uint64_t frames = 0;
    for (const StreamState& state : streams_)
        frames += state.tally->figures().delivered;
    return frames;
}

int SoakRun::run()
{
    for (const uint16_t pid : kEncoderPids) {
        std::string error;
        auto fixture = FixtureFrames::load(options_.fixtureBase, pid, &error);
        if (!fixture) {
            std::printf("soak: %s\n", error.c_str());
            return kUsage;
        }
        fixtures_.push_back(std::move(*fixture));
    }
    const std::string scenarioPath = options_.workDir + "/soak.scenario";
    const std::string reportPath = options_.workDir + "/sim-report.txt";
    if (!SoakScenario(options_.receivers).write(scenarioPath)) {
        std::printf("soak: cannot write %s\n", scenarioPath.c_str());
        return kUsage;
    }
    std::remove(reportPath.c_str());
    // Read by the emulator when it first comes up, with the library.
    ::setenv("IT930X_SIM_SCENARIO", scenarioPath.c_str(), 1);
    ::setenv("IT930X_SIM_REPORT", reportPath.c_str(), 1);

    const int warmUp = warmUpSeconds();
    std::printf(
        "soak: %d receivers, each with a transmitter of its own, %d s (warm-up %d s), "
        "fixture %zu and %zu frames a loop at %.1f frames/s, memory bound %.1f MiB of growth after the warm-up\n",
        options_.receivers, options_.seconds, warmUp, fixtures_[0].size(), fixtures_[1].size(), fixtures_[0].rate(),
        options_.maxGrowthMiB);

    start_ = SteadyClock::now();
    const double rssStart = ProcessFigures::residentMiB();
    auto library = std::make_unique<qvhost::PluginLibrary>(options_.plugin);
    if (!library->discovery()) {
        std::printf("soak: %s\n", library->error().c_str());
        return kNoPlugin;
    }
    if (!library->emulated()) {
        std::printf("soak: %s carries no emulated receivers\n", options_.plugin.c_str());
        return kNoPlugin;
    }
    qvcip::CameraDiscoveryManager& discovery = *library->discovery();
    HostCallLoops loops(
        discovery, [this] { return cameras(); }, std::chrono::milliseconds(options_.pauseMs),
        std::chrono::milliseconds(options_.interruptPeriodMs));
    loops.start();

    const auto end = start_ + std::chrono::seconds(options_.seconds);
    const auto warmUpEnd = start_ + std::chrono::seconds(warmUp);
    auto nextReport = start_ + std::chrono::seconds(options_.reportSeconds);
    auto lastReport = start_;
    double lastCpu = ProcessFigures::cpuSeconds();
    const double cpuStart = lastCpu;
    double rssWarm = -1;
    auto nextAcquire = start_;
    for (auto now = SteadyClock::now(); now < end; now = SteadyClock::now()) {
        if (now >= nextAcquire && cameras().size() < static_cast<std::size_t>(options_.receivers)) {
            acquireCameras(discovery);
            nextAcquire = now + std::chrono::seconds(1);
        }
        watchStalls(now);
        if (rssWarm < 0 && now >= warmUpEnd)
            rssWarm = ProcessFigures::residentMiB();
        if (now >= nextReport) {
            const double cpu = ProcessFigures::cpuSeconds();
            const double interval = secondsBetween(lastReport, now);
            const HostCallLoops::Counts c = loops.counts();
            std::printf("soak: %6.1f s rss %.1f MiB cpu %.1f s (%.1f %% over %.0f s) frames %llu cameras %zu "
                        "findCameras %llu createCameraManager %llu getParamValue %llu setParamValue %llu "
                        "interrupt %llu\n",
                secondsBetween(start_, now), ProcessFigures::residentMiB(), cpu - cpuStart,
                100.0 * (cpu - lastCpu) / interval, interval, static_cast<unsigned long long>(framesDelivered()),
                cameras().size(), static_cast<unsigned long long>(c.findCameras + acquireFinds_),
                static_cast<unsigned long long>(c.createCameraManager + acquireCreates_),
                static_cast<unsigned long long>(c.getParamValue), static_cast<unsigned long long>(c.setParamValue),
                static_cast<unsigned long long>(c.interrupts));
            lastCpu = cpu;
            lastReport = now;
            nextReport += std::chrono::seconds(options_.reportSeconds);
        }
        std::this_thread::sleep_for(kTick);
    }
    const auto stopped = SteadyClock::now();
    const double rssEnd = ProcessFigures::residentMiB();
    const double cpuEnd = ProcessFigures::cpuSeconds();
    if (rssWarm < 0)
        rssWarm = rssEnd;

    loops.stop();
    for (const auto& camera : cameras())
        camera->session().stopStreams();
    const HostCallLoops::Counts calls = loops.counts();

    bool failed = false;
    uint64_t delivered = 0;
    uint64_t sent = 0;
    uint64_t lost = 0;
    for (const StreamState& state : streams_) {
        const FrameTally::Figures f = state.tally->figures();
        const uint64_t noData = state.stream->figures().snapshot().misses;
        delivered += f.delivered;
        sent += f.sent();
        lost += f.lost + f.unmatched;
        const double first = f.first ? secondsBetween(start_, *f.first) : -1;
        // The same span by the frames' time stamps (decode order: a frame or
        // two either way).
        const double byTimestamps = f.first
            ? static_cast<double>(static_cast<int64_t>(f.lastTimestampUs - f.firstTimestampUs)) / 1e6
                    * fixtures_[0].rate()
                + 1
            : 0;
        std::printf("soak: %s: delivered %llu, sent from its first frame to its last %llu (by time stamps %.0f), "
                    "lost %llu, damaged %llu, marked after a gap %llu, calls without a frame %llu, first frame "
                    "after %.1f s\n",
            state.label.c_str(), static_cast<unsigned long long>(f.delivered),
            static_cast<unsigned long long>(f.sent()), byTimestamps, static_cast<unsigned long long>(f.lost),
            static_cast<unsigned long long>(f.unmatched), static_cast<unsigned long long>(f.afterGap),
            static_cast<unsigned long long>(noData), first);
        if (!f.first || f.first > start_ + std::chrono::seconds(warmUp)) {
            std::printf("soak: FAIL: %s delivered no frame within the warm-up\n", state.label.c_str());
            failed = true;
        }
        if (state.stalled) {
            std::printf(
                "soak: FAIL: %s stopped delivering for more than %d s\n", state.label.c_str(), options_.stallSeconds);
            failed = true;
        } else if (f.first && stopped - *f.last > std::chrono::seconds(options_.stallSeconds)) {
            std::printf(
                "soak: FAIL: %s delivered nothing in its last %d s\n", state.label.c_str(), options_.stallSeconds);
            failed = true;
        }
        if (f.lost + f.unmatched > 0) {
            std::printf("soak: FAIL: %s lost %llu frames on clean input\n", state.label.c_str(),
                static_cast<unsigned long long>(f.lost + f.unmatched));
            failed = true;
        }
    }
    if (streams_.size() != static_cast<std::size_t>(options_.receivers * TalliedCamera::kEncoders)) {
        std::printf(
            "soak: FAIL: %zu of %d streams ran\n", streams_.size(), options_.receivers * TalliedCamera::kEncoders);
        failed = true;
    }

    {
        ite::MutexLocker lock(camerasMutex_);
        cameras_.clear();
    }
    const std::size_t streamCount = streams_.size();
    streams_.clear();
    library.reset();

    const double runSeconds = secondsBetween(start_, stopped);
    std::printf("soak: host calls: findCameras %llu (%llu records), createCameraManager %llu (%llu without a "
                "camera), getParamValue %llu (%llu failed), setParamValue %llu (%llu refused), interrupt %llu\n",
        static_cast<unsigned long long>(calls.findCameras + acquireFinds_),
        static_cast<unsigned long long>(calls.camerasFound),
        static_cast<unsigned long long>(calls.createCameraManager + acquireCreates_),
        static_cast<unsigned long long>(calls.createdNull), static_cast<unsigned long long>(calls.getParamValue),
        static_cast<unsigned long long>(calls.getFailed), static_cast<unsigned long long>(calls.setParamValue),
        static_cast<unsigned long long>(calls.setRefused), static_cast<unsigned long long>(calls.interrupts));
    // Transmitters send from the emulator's start; frames sent before a
    // stream's first one are not the stream's to deliver.
    const double onAir = runSeconds * fixtures_[0].rate() * static_cast<double>(streamCount);
    std::printf("soak: frames: delivered %llu, sent from each stream's first frame to its last %llu, lost %llu "
                "(on the air during the run, before the first frames included: about %.0f)\n",
        static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(lost), onAir);
    std::printf("soak: cpu %.1f s in %.0f s (%.1f %% of one core)\n", cpuEnd - cpuStart, runSeconds,
        100.0 * (cpuEnd - cpuStart) / runSeconds);
    const double growth = rssEnd - rssWarm;
    std::printf("soak: rss start %.1f MiB, after the warm-up %.1f MiB, end %.1f MiB: growth %.1f MiB (bound %.1f)\n",
        rssStart, rssWarm, rssEnd, growth, options_.maxGrowthMiB);
    if (growth > options_.maxGrowthMiB) {
        std::printf(
            "soak: FAIL: memory grew by %.1f MiB after the warm-up, more than %.1f\n", growth, options_.maxGrowthMiB);
        failed = true;
    }
    std::printf("soak: %s\n", failed ? "FAILED" : "passed");
    return failed ? kFailed : kPassed;
}

} // namespace soak

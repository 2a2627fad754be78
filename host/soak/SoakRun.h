#pragma once
// The soak: the sim library loaded as a host loads a plug-in, 16 emulated
// receivers each hearing a transmitter of its own, every encoder streamed
// while other host threads call the plug-in in loops; figures every few
// seconds, and at the end a verdict on memory growth, stalled streams and
// lost frames.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/soak/FixtureFrames.h"
#include "host/soak/TalliedCamera.h"
#include "platform/Mutex.h"
#include "sdk/CameraDiscoveryManager.h"

namespace soak {

class SoakRun {
public:
    struct Options {
        std::string plugin;
        // The fixture's files without their ".<pid>.frames" and ".<pid>.es".
        std::string fixtureBase;
        // The scenario and the emulator's report (written at the process's
        // exit) go here.
        std::string workDir;
        int seconds = 600;
        int receivers = 16;
        int reportSeconds = 10;
        // 0: a tenth of the run, at least 60 s and at most half of it.
        int warmUpSeconds = 0;
        double maxGrowthMiB = 16;
        int stallSeconds = 5;
        int pauseMs = 20;
        int interruptPeriodMs = 100;
    };

    // Exit codes of the soak driver.
    static constexpr int kPassed = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsage = 2;
    static constexpr int kNoPlugin = 3;

    explicit SoakRun(Options options);
    int run();

private:
    struct StreamState {
        std::string label;
        const FrameTally* tally = nullptr;
        const qvhost::EncoderStream* stream = nullptr;
        bool stalled = false;
    };

    std::vector<std::shared_ptr<TalliedCamera>> cameras() const;
    void acquireCameras(qvcip::CameraDiscoveryManager& discovery);
    void watchStalls(std::chrono::steady_clock::time_point now);
    uint64_t framesDelivered() const;
    int warmUpSeconds() const;

    Options options_;
    std::vector<FixtureFrames> fixtures_;
    std::chrono::steady_clock::time_point start_;
    // Guards cameras_: the main thread adds cameras, the host call loops
    // take copies of the list.
    mutable ite::Mutex camerasMutex_;
    std::vector<std::shared_ptr<TalliedCamera>> cameras_ GUARDED_BY(camerasMutex_);
    // Only the main thread touches these.
    std::vector<StreamState> streams_;
    uint64_t acquireFinds_ = 0;
    uint64_t acquireCreates_ = 0;
};

} // namespace soak

#pragma once
// The host's other threads during the soak, each calling the plug-in in a
// loop while the streams run: discovery (findCameras, then
// createCameraManager with every record found, the result released),
// parameters (every id of each camera's description read, the writable ones
// written back with the value just read, never committed), and interrupts
// of the live stream readers in turn.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "host/soak/TalliedCamera.h"
#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "sdk/CameraDiscoveryManager.h"

namespace soak {

class HostCallLoops {
public:
    struct Counts {
        uint64_t findCameras = 0;
        uint64_t camerasFound = 0;
        uint64_t createCameraManager = 0;
        // createCameraManager calls that gave no camera.
        uint64_t createdNull = 0;
        uint64_t getParamValue = 0;
        // getParamValue calls answered with an error code.
        uint64_t getFailed = 0;
        uint64_t setParamValue = 0;
        uint64_t setRefused = 0;
        uint64_t interrupts = 0;
    };
    using Cameras = std::function<std::vector<std::shared_ptr<TalliedCamera>>()>;

    // pause: the rest between two rounds of one loop.
    HostCallLoops(qvcip::CameraDiscoveryManager& discovery, Cameras cameras, std::chrono::milliseconds pause,
        std::chrono::milliseconds interruptPeriod);
    // Stops the loops.
    ~HostCallLoops();

    HostCallLoops(const HostCallLoops&) = delete;
    HostCallLoops& operator=(const HostCallLoops&) = delete;

    void start();
    void stop();
    Counts counts() const;

private:
    void discoveryLoop();
    void parameterLoop();
    void interruptLoop();
    void rest(std::chrono::milliseconds pause);

    qvcip::CameraDiscoveryManager& discovery_;
    Cameras cameras_;
    std::chrono::milliseconds pause_;
    std::chrono::milliseconds interruptPeriod_;
    std::atomic<bool> stop_ { false };
    // Taken with stop_ for stopping_, so that a rest ends at once at stop.
    ite::Mutex stopMutex_;
    ite::ConditionVariable stopping_;
    std::vector<std::thread> threads_;

    std::atomic<uint64_t> findCameras_ { 0 };
    std::atomic<uint64_t> camerasFound_ { 0 };
    std::atomic<uint64_t> createCameraManager_ { 0 };
    std::atomic<uint64_t> createdNull_ { 0 };
    std::atomic<uint64_t> getParamValue_ { 0 };
    std::atomic<uint64_t> getFailed_ { 0 };
    std::atomic<uint64_t> setParamValue_ { 0 };
    std::atomic<uint64_t> setRefused_ { 0 };
    std::atomic<uint64_t> interrupts_ { 0 };
};

} // namespace soak

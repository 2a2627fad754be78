#pragma once
// One USB receiver: its chip, device reader, the transmitter it serves, its
// watchdog thread and the camera object bound to it.
//
// Grown stage by stage; for now it holds the flags the discovery manager reads
// and the watchdog thread it must stop and join before releasing cameras.

#include <atomic>
#include <cstdint>

#include "platform/Thread.h"
#include "sdk/CameraInfo.h"

namespace ite {

class RxDevice {
public:
    explicit RxDevice(unsigned int rxID);
    ~RxDevice();

    RxDevice(const RxDevice&) = delete;
    RxDevice& operator=(const RxDevice&) = delete;

    uint16_t rxID() const { return rxID_; }
    bool hasCamera() const { return hasCamera_.load(); }

    // Asks the watchdog and any channel search to end at their next check.
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }
    // Sets the stop flag and waits for the watchdog thread to end.
    void stopWatchDog();

    qvcip::CameraInfo getCameraInfo() const;

private:
    std::atomic<bool> hasCamera_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> watchDogRunning_{false};
    qv::utils::thread watchDogThread_;
    uint16_t rxID_;
};

} // namespace ite

/*
 * Holds a receiver's id and joins its watchdog thread before destruction completes.
 */
#include "device/RxDevice.h"

#include <cstring>

namespace ite {

RxDevice::RxDevice(unsigned int rxID) : rxID_(static_cast<uint16_t>(rxID)) {}

RxDevice::~RxDevice()
{
    stopWatchDog();
}

void RxDevice::stopWatchDog()
{
    // Set before the join: the watchdog loop ends only on this flag.
    stop_.store(true);
    if (watchDogThread_.joinable())
        watchDogThread_.join();
}

qvcip::CameraInfo RxDevice::getCameraInfo() const
{
    qvcip::CameraInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    return info;
}

} // namespace ite

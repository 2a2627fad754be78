#include "driver/It930x.h"

#include <cstdio>
#include <exception>

#include "driver/DevStream.h"
#include "driver/DtvApi.h"
#include "driver/DtvException.h"
#include "driver/IteDriverInfo.h"
#include "platform/MutexLocker.h"

namespace ite {

It930x::It930x(uint16_t rxID)
    : rxID_(rxID)
{
    MutexLocker lock(mutex_);
    handle_ = DTV_DeviceOpen(kDtvTypeIt930x, rxID_);
    if (handle_ < 0)
        throw DtvException("DTV_DeviceOpen", rxID_);
    open_ = true;
}

It930x::~It930x()
{
    MutexLocker lock(mutex_);
    if (!open_)
        return;
    stopCapture();
    DTV_DeviceClose(handle_);
}

void It930x::info(IteDriverInfo& out)
{
    MutexLocker lock(mutex_);
    out = IteDriverInfo {};
    DtvDriverInformation record {};
    const unsigned long result = DTV_GetDriverInformation(handle_, &record);
    if (result != kDtvSuccess) {
        std::printf("DTV_GetDriverInformation failed %d\n", static_cast<int>(result));
        return;
    }
    out.assign(record);
}

bool It930x::lockFrequency(unsigned int frequencyKHz, unsigned int bandwidthKHz)
{
    MutexLocker lock(mutex_);
    int locked = 0;
    lockFailed_.store(false);
    try {
        if (devStream_)
            throw DtvException("It930x.lockFrequency() DevStream is NOT null", 0);
        unsigned long result = DTV_AcquireChannel(handle_, frequencyKHz, static_cast<unsigned short>(bandwidthKHz));
        if (result != kDtvSuccess)
            throw DtvException("It930x.lockFrequency() DTV_AcquireChannel failed", static_cast<int>(result));
        result = DTV_IsLocked(handle_, &locked);
        if (result != kDtvSuccess)
            throw DtvException("It930x.lockFrequency() DTV_IsLocked failed", static_cast<int>(result));
        if (locked)
            startCapture();
    } catch (const std::exception& e) {
        std::printf("It930x.lockFrequency() exception: %s\n", e.what());
        lockFailed_.store(true);
        return false;
    }
    return locked != 0;
}

void It930x::unlockFrequency()
{
    MutexLocker lock(mutex_);
    stopCapture();
}

void It930x::startCapture()
{
    devStream_ = std::make_unique<DevStream>(*this);
    capturing_.store(true);
}

void It930x::stopCapture()
{
    capturing_.store(false);
    devStream_.reset();
}

} // namespace ite

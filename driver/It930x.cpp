#include "driver/It930x.h"

#include <exception>

#include "driver/DevStream.h"
#include "driver/DtvApi.h"
#include "driver/DtvCalls.h"
#include "driver/DtvException.h"
#include "driver/IteDriverInfo.h"
#include "platform/Diagnostics.h"
#include "platform/MutexLocker.h"

namespace ite {

It930x::It930x(uint16_t rxID)
    : rxID_(rxID)
{
    MutexLocker lock(mutex_);
    const DtvCount opened = dtv::request([&] { return DTV_DeviceOpen(kDtvTypeIt930x, rxID_); });
    handle_ = opened.value;
    if (handle_ < 0)
        throw DtvException("DTV_DeviceOpen", rxID_, opened.error);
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
    const DtvResult result = dtv::request([&] { return DTV_GetDriverInformation(handle_, &record); });
    if (!result.ok()) {
        Diagnostics::print("DTV_GetDriverInformation failed %d\n", static_cast<int>(result.code));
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
        DtvResult result = dtv::request(
            [&] { return DTV_AcquireChannel(handle_, frequencyKHz, static_cast<unsigned short>(bandwidthKHz)); });
        if (!result.ok())
            throw DtvException(
                "It930x.lockFrequency() DTV_AcquireChannel failed", static_cast<int>(result.code), result.error);
        result = isLocked(locked);
        if (!result.ok())
            throw DtvException(
                "It930x.lockFrequency() DTV_IsLocked failed", static_cast<int>(result.code), result.error);
        if (locked)
            startCapture();
    } catch (const std::exception& e) {
        Diagnostics::print("It930x.lockFrequency() exception: %s\n", e.what());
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

DtvResult It930x::statistic(DtvStatistic& out)
{
    return dtv::request([&] { return DTV_GetStatistic(handle_, &out); });
}

DtvResult It930x::sendRc(const unsigned char* data, unsigned int length)
{
    return dtv::request([&] { return DTV_SendRC(handle_, data, length); });
}

DtvResult It930x::isLocked(int& locked)
{
    return dtv::request([&] { return DTV_IsLocked(handle_, &locked); });
}

DtvCount It930x::read(void* buffer, int size) const
{
    return dtv::request([&] { return DTV_GetData(handle_, size, static_cast<char*>(buffer)); });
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

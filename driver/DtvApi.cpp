// The requests the plug-in itself makes: open and close, the stream read,
// tuning, capture, statistics, driver information and RC sends.

#include "driver/DtvApi.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "driver/DtvRequests.h"
#include "platform/OsPort.h"

using namespace ite;
using namespace ite::dtv;

int DTV_DeviceOpen(int type, unsigned int index)
{
    const char* format = nullptr;
    switch (type) {
    case kDtvTypeIt913x:
        format = "/dev/usb-it913x%d";
        break;
    case kDtvTypeIt930x:
        format = "/dev/usb-it930x%d";
        break;
    case kDtvTypeIt9175:
        format = "/dev/usb-it9175%d";
        break;
    default:
        std::printf("Handle type error[%d]\n", type);
        return -1;
    }
    char path[128];
    std::snprintf(path, sizeof path, format, static_cast<int>(index & 0xFF));

    // Every other function rejects handles below 1, so descriptor 0 is no
    // usable handle either.
    const int fd = os::open(path, O_RDWR);
    if (fd > 0) {
        std::fprintf(stderr, "Open %s success\n", path);
        return fd;
    }
    // The caller may still want to know why the open failed (a receiver busy
    // in another process).
    const int openErrno = errno;
    std::fprintf(stderr, "Open %s fail\n", path);
    errno = openErrno;
    return -1;
}

unsigned long DTV_DeviceClose(int handle)
{
    if (handle < 1)
        return kDtvInvalidHandle;
    // Leave the chip in a known state for the next owner; failures here
    // change nothing about closing.
    DTV_ResetPIDTable(handle);
    DTV_DisablePIDTable(handle);
    DTV_StopCapture(handle);
    os::close(handle);
    return kDtvSuccess;
}

int DTV_GetData(int handle, int size, char* buffer)
{
    if (handle < 1)
        return -1;
    return static_cast<int>(os::read(handle, buffer, static_cast<size_t>(size)));
}

unsigned long DTV_AcquireChannel(int handle, unsigned int frequencyKHz, unsigned short bandwidth)
{
    // Small values are MHz (6, 7, 8); the driver wants kHz.
    if (bandwidth <= 9)
        bandwidth = static_cast<unsigned short>(bandwidth * 1000);
    return call<AcquireChannel>(handle, [&](auto& record) {
        record.set(AcquireChannel::bandwidthKHz, bandwidth);
        record.set(AcquireChannel::frequencyKHz, frequencyKHz);
    });
}

unsigned long DTV_IsLocked(int handle, int* locked)
{
    return call<IsLocked>(
        handle, kNoFields, [&](const auto& record) { *locked = static_cast<int>(record.get(IsLocked::locked)); });
}

unsigned long DTV_StartCapture(int handle)
{
    return call<StartCapture>(handle);
}

unsigned long DTV_StopCapture(int handle)
{
    return call<StopCapture>(handle);
}

unsigned long DTV_GetStatistic(int handle, DtvStatistic* statistic)
{
    if (handle < 1)
        return kDtvInvalidHandle;
    // The caller's record changes only when both requests went through; the
    // first request's own error field tells nothing the second does not.
    Record<GetSignal> signal;
    if (!signal.issue(handle))
        return kDtvIoctlFailed;
    Record<GetCounters> counters;
    if (!counters.issue(handle))
        return kDtvIoctlFailed;

    statistic->counterB = counters.get(GetCounters::counterB);
    statistic->counterA = counters.get(GetCounters::counterA);
    statistic->counterC = counters.get(GetCounters::counterC);
    statistic->signalQuality = signal.get(GetSignal::quality);
    statistic->signalStrength = signal.get(GetSignal::strength);
    statistic->signalPresent = signal.get(GetSignal::present);
    statistic->secondIndicator = signal.get(GetSignal::secondIndicator);
    return counters.get(GetCounters::error);
}

unsigned long DTV_GetDriverInformation(int handle, DtvDriverInformation* info)
{
    static_assert(sizeof(DtvDriverInformation) == GetDriverInformation::size);
    return callOn<GetDriverInformation>(handle, info->bytes);
}

unsigned long DTV_SendRC(int handle, const unsigned char* data, unsigned int length)
{
    return call<SendRc>(handle, [&](auto& record) {
        record.set(SendRc::length, length);
        record.set(SendRc::address, reinterpret_cast<uintptr_t>(data));
    });
}

// The requests the plug-in itself makes: open and close, the stream read,
// tuning, capture, statistics, driver information and RC sends.

#include "driver/DtvCalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "driver/DtvRecord.h"
#include "driver/DtvRequests.h"
#include "platform/Diagnostics.h"
#include "platform/OsPort.h"

namespace ite::dtv {

DtvCount deviceOpen(int type, unsigned int index)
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
        Diagnostics::print("Handle type error[%d]\n", type);
        return { -1, 0 };
    }
    char path[128];
    std::snprintf(path, sizeof path, format, static_cast<int>(index & 0xFF));

    // Every other function rejects handles below 1, so descriptor 0 is no
    // usable handle either.
    const int fd = os::open(path, O_RDWR);
    if (fd > 0) {
        std::fprintf(stderr, "Open %s success\n", path);
        return { fd, 0 };
    }
    // The caller may still want to know why the open failed (a receiver busy
    // in another process).
    const int error = fd < 0 ? errno : 0;
    std::fprintf(stderr, "Open %s fail\n", path);
    return { -1, error };
}

DtvResult deviceClose(int handle)
{
    if (handle < 1)
        return { kDtvInvalidHandle, 0 };
    // Leave the chip in a known state for the next owner; failures here
    // change nothing about closing.
    DTV_ResetPIDTable(handle);
    DTV_DisablePIDTable(handle);
    DTV_StopCapture(handle);
    os::close(handle);
    return {};
}

DtvCount getData(int handle, int size, char* buffer)
{
    if (handle < 1)
        return { -1, 0 };
    const auto n = static_cast<int>(os::read(handle, buffer, static_cast<size_t>(size)));
    return { n, n < 0 ? errno : 0 };
}

DtvResult acquireChannel(int handle, unsigned int frequencyKHz, unsigned short bandwidth)
{
    // Small values are MHz (6, 7, 8); the driver wants kHz.
    if (bandwidth <= 9)
        bandwidth = static_cast<unsigned short>(bandwidth * 1000);
    return call<AcquireChannel>(handle, [&](auto& record) {
        record.set(AcquireChannel::bandwidthKHz, bandwidth);
        record.set(AcquireChannel::frequencyKHz, frequencyKHz);
    });
}

DtvResult isLocked(int handle, int* locked)
{
    return call<IsLocked>(
        handle, kNoFields, [&](const auto& record) { *locked = static_cast<int>(record.get(IsLocked::locked)); });
}

DtvResult startCapture(int handle)
{
    return call<StartCapture>(handle);
}

DtvResult stopCapture(int handle)
{
    return call<StopCapture>(handle);
}

DtvResult getStatistic(int handle, DtvStatistic* statistic)
{
    if (handle < 1)
        return { kDtvInvalidHandle, 0 };
    // The caller's record changes only when both requests went through; the
    // first request's own error field tells nothing the second does not.
    Record<GetSignal> signal;
    if (const DtvResult issued = signal.issue(handle); !issued.ok())
        return issued;
    Record<GetCounters> counters;
    if (const DtvResult issued = counters.issue(handle); !issued.ok())
        return issued;

    statistic->counterB = counters.get(GetCounters::counterB);
    statistic->counterA = counters.get(GetCounters::counterA);
    statistic->counterC = counters.get(GetCounters::counterC);
    statistic->signalQuality = signal.get(GetSignal::quality);
    statistic->signalStrength = signal.get(GetSignal::strength);
    statistic->signalPresent = signal.get(GetSignal::present);
    statistic->secondIndicator = signal.get(GetSignal::secondIndicator);
    return { counters.get(GetCounters::error), 0 };
}

DtvResult getDriverInformation(int handle, DtvDriverInformation* info)
{
    static_assert(sizeof(DtvDriverInformation) == GetDriverInformation::size);
    return callOn<GetDriverInformation>(handle, info->bytes);
}

DtvResult sendRc(int handle, const unsigned char* data, unsigned int length)
{
    return call<SendRc>(handle, [&](auto& record) {
        record.set(SendRc::length, length);
        record.set(SendRc::address, reinterpret_cast<uintptr_t>(data));
    });
}

unsigned long exported(DtvResult result)
{
    if (result.error != 0)
        errno = result.error;
    return result.code;
}

int exported(DtvCount count)
{
    if (count.error != 0)
        errno = count.error;
    return count.value;
}

} // namespace ite::dtv

#pragma once
// The device-API calls, each with the errno of the system call that failed
// beside its result. The exported DTV_ functions of the same names
// (driver/DtvApi.h) are these, with the result alone and the errno left in
// errno; results and lines are the same. The library itself makes its
// requests through the exported functions, which a host may stand in for,
// and takes their errno at once through request().

#include <cerrno>

#include "driver/DtvApi.h"
#include "driver/DtvResult.h"

namespace ite::dtv {

// The handle, or -1 with the open's errno (0 for an unknown type or a
// descriptor of 0); prints the open line.
DtvCount deviceOpen(int type, unsigned int index);
DtvResult deviceClose(int handle);
// The read's byte count, or a negative value with the read's errno (0 for a
// handle below 1).
DtvCount getData(int handle, int size, char* buffer);

DtvResult acquireChannel(int handle, unsigned int frequencyKHz, unsigned short bandwidth);
DtvResult isLocked(int handle, int* locked);
DtvResult startCapture(int handle);
DtvResult stopCapture(int handle);
DtvResult getStatistic(int handle, DtvStatistic* statistic);
DtvResult getDriverInformation(int handle, DtvDriverInformation* info);
DtvResult sendRc(int handle, const unsigned char* data, unsigned int length);

// Leaves a failed call's errno in errno for the exported functions' callers,
// whatever ran after the call, and gives its result code.
unsigned long exported(DtvResult result);
int exported(DtvCount count);

// An exported function's outcome with the errno of its failed system call
// (0 when none failed), read straight after the call.
inline DtvResult outcome(unsigned long code)
{
    return { code, code == kDtvIoctlFailed ? errno : 0 };
}
inline DtvCount outcome(int count)
{
    return { count, count < 0 ? errno : 0 };
}
template <typename Call> auto request(Call call)
{
    errno = 0;
    return outcome(call());
}

} // namespace ite::dtv

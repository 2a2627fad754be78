#pragma once
// What a device-API call came to inside the library: its outcome and, when a
// system call failed, that call's errno. The library's own callers read the
// errno from here; the exported functions also leave it in errno for theirs.
//
// error is 0 when no system call failed: the call went through, the handle
// was refused before any system call, or the driver answered with an error
// code of its own.

#include "driver/DtvApi.h"

namespace ite {

// A result code: kDtvSuccess, kDtvInvalidHandle, kDtvIoctlFailed, or the
// driver's own error code.
struct DtvResult {
    unsigned long code = kDtvSuccess;
    int error = 0;

    bool ok() const { return code == kDtvSuccess; }
};

// A descriptor or a byte count, negative on failure.
struct DtvCount {
    int value = -1;
    int error = 0;
};

} // namespace ite

#pragma once
// The driver and firmware texts of a receiver, as shown among the camera's
// advanced parameters. Each field is a fixed-width text: one that fills its
// field has no terminator.

#include <cstddef>

struct DtvDriverInformation;

namespace ite {

struct IteDriverInfo {
    char driverVersion[16];
    char apiVersion[32];
    char firmwareVersion1[16];
    char firmwareVersion2[16];
    char company[8];
    char model[32];

    // Zeroes every field, then copies each text from the driver's record with
    // a bounded copy of its width.
    void assign(const DtvDriverInformation& record);
};

static_assert(sizeof(IteDriverInfo) == 120);
static_assert(offsetof(IteDriverInfo, apiVersion) == 16);
static_assert(offsetof(IteDriverInfo, firmwareVersion1) == 48);
static_assert(offsetof(IteDriverInfo, firmwareVersion2) == 64);
static_assert(offsetof(IteDriverInfo, company) == 80);
static_assert(offsetof(IteDriverInfo, model) == 88);

} // namespace ite

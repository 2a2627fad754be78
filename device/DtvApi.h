#pragma once
// The device API over the receiver kernel driver: free functions exported
// under their plain names. Each checks the handle, issues one or two ioctl
// requests with a zero-filled record and turns the outcome into a result code.

#include <cstdint>

namespace ite {

// Result codes (besides the driver's own error codes).
inline constexpr unsigned long kDtvSuccess = 0;
inline constexpr unsigned long kDtvInvalidHandle = 0x2E000000;
inline constexpr unsigned long kDtvIoctlFailed = 65;
inline constexpr unsigned long kDtvBadOperation = 21;

} // namespace ite

// The statistics record DTV_GetStatistic fills for its caller.
struct DtvStatistic {
    uint64_t counterB;        // second request, offset 24
    uint64_t counterA;        // second request, offset 16
    uint16_t counterC;        // second request, offset 8
    uint16_t signalQuality;   // first request, offset 12
    uint16_t signalStrength;  // first request, offset 13
    uint16_t reserved;        // not written
    uint32_t signalPresent;   // first request, offset 4; non-zero = present
    uint32_t secondIndicator; // first request, offset 8
};
static_assert(sizeof(DtvStatistic) == 32);

// The 276-byte record of DTV_GetDriverInformation, passed through whole.
struct DtvDriverInformation {
    unsigned char bytes[276];
};

extern "C" {

int DTV_DeviceOpen(int type, unsigned int index);
unsigned long DTV_DeviceClose(int handle);
int DTV_GetData(int handle, int size, char* buffer);

unsigned long DTV_AcquireChannel(int handle, unsigned int frequencyKHz, unsigned short bandwidth);
unsigned long DTV_IsLocked(int handle, int* locked);
unsigned long DTV_StartCapture(int handle);
unsigned long DTV_StopCapture(int handle);
unsigned long DTV_GetStatistic(int handle, DtvStatistic* statistic);
unsigned long DTV_GetDriverInformation(int handle, DtvDriverInformation* info);
unsigned long DTV_SendRC(int handle, const unsigned char* data, unsigned int length);

// Further requests of the driver; exported, not used by the plug-in itself.
// (Declared alongside their implementation.)

} // extern "C"

#pragma once
// The device API over the receiver kernel driver: free functions exported
// under their plain names. Each checks the handle, issues one or two ioctl
// requests with a zero-filled record and turns the outcome into a result code:
// 0, kDtvInvalidHandle, kDtvIoctlFailed, kDtvBadOperation or the driver's own
// error code from the record, leaving a failed system call's errno in errno.
// Nothing is logged but the open lines. The library calls these through its
// symbol table and takes the errno with the result (driver/DtvCalls.h).

#include <cstdint>

namespace ite {

// Result codes (besides the driver's own error codes).
inline constexpr unsigned long kDtvSuccess = 0;
inline constexpr unsigned long kDtvInvalidHandle = 0x2E000000;
inline constexpr unsigned long kDtvIoctlFailed = 65;
inline constexpr unsigned long kDtvBadOperation = 21;

// Device node families selected by the type argument of DTV_DeviceOpen.
inline constexpr int kDtvTypeIt913x = 0;
inline constexpr int kDtvTypeIt930x = 1;
inline constexpr int kDtvTypeIt9175 = 2;

} // namespace ite

// The statistics record DTV_GetStatistic fills for its caller.
struct DtvStatistic {
    uint64_t counterB; // second request, offset 24
    uint64_t counterA; // second request, offset 16
    uint16_t counterC; // second request, offset 8
    uint16_t signalQuality; // first request, offset 12
    uint16_t signalStrength; // first request, offset 13
    uint16_t reserved; // not written
    uint32_t signalPresent; // first request, offset 4; non-zero = present
    uint32_t secondIndicator; // first request, offset 8
};
static_assert(sizeof(DtvStatistic) == 32);

// The 276-byte record of DTV_GetDriverInformation, passed through whole.
struct DtvDriverInformation {
    unsigned char bytes[276];
};

// The 264-byte null-packet filter record, passed through whole; its layout
// before the error field belongs to the driver.
struct DtvNullPacketFilter {
    unsigned char bytes[264];
};

// The driver's TPS parameters, filled through the address the request
// carries; the layout belongs to the driver.
struct DtvChannelTpsInfo {
    unsigned char bytes[16];
};

extern "C" {

// Opens "/dev/usb-it913x%d" (type 0), "/dev/usb-it930x%d" (type 1) or
// "/dev/usb-it9175%d" (type 2) with the low 8 bits of index; the handle or -1.
int DTV_DeviceOpen(int type, unsigned int index);
// Resets and disables the PID table and stops capture, then closes.
unsigned long DTV_DeviceClose(int handle);
// The result of read(2) on the handle, or -1 for a handle below 1.
int DTV_GetData(int handle, int size, char* buffer);

// A bandwidth of 9 or less is in MHz, a larger one in kHz.
unsigned long DTV_AcquireChannel(int handle, unsigned int frequencyKHz, unsigned short bandwidth);
// *locked is meaningful only when the result is 0.
unsigned long DTV_IsLocked(int handle, int* locked);
unsigned long DTV_StartCapture(int handle);
unsigned long DTV_StopCapture(int handle);
// *statistic is written only when both requests went through.
unsigned long DTV_GetStatistic(int handle, DtvStatistic* statistic);
unsigned long DTV_GetDriverInformation(int handle, DtvDriverInformation* info);
unsigned long DTV_SendRC(int handle, const unsigned char* data, unsigned int length);

// Further requests of the driver; exported, not used by the plug-in itself.
unsigned long DTV_ControlPowerSaving(int handle, unsigned char control);
unsigned long DTV_EnablePIDTable(int handle);
unsigned long DTV_DisablePIDTable(int handle);
unsigned long DTV_AddPID(int handle, unsigned char index, unsigned short pid);
unsigned long DTV_RemovePID(int handle, unsigned char index, unsigned short pid);
unsigned long DTV_ResetPIDTable(int handle);
unsigned long DTV_GetChannelTPSInfo(int handle, DtvChannelTpsInfo* info);
unsigned long DTV_SetStatisticRange(int handle, unsigned char first, unsigned short second);
// *value is written only after a successful ioctl call.
unsigned long DTV_ReadEEPROM(int handle, unsigned short address, unsigned char* value);
// Stores the checksum of bytes 2 to 255 into bytes 0 and 1 of the caller's
// image first, whatever the handle.
unsigned long DTV_WriteEEPROM(int handle, unsigned char image[256]);
// Operation 0 reads *value, 1 writes it; processor 1 selects the second
// processor. Any other operation gives kDtvBadOperation.
unsigned long DTV_RegisterControl(
    int handle, int operation, int processor, unsigned short address, unsigned char* value);
unsigned long DTV_EndeavourRegisterControl(
    int handle, int operation, int processor, unsigned short address, unsigned char* value);
unsigned long DTV_GetDeviceID(int handle, unsigned short* id);
unsigned long DTV_NULLPacket_Pilter(int handle, DtvNullPacketFilter* filter);
// *value is written whether the call failed or not (0 for an invalid handle).
unsigned long DTV_GetBoardInputValue(int handle, unsigned char* value);
unsigned long DTV_RX_Reset(int handle, const unsigned char* value);

} // extern "C"

#pragma once
// The requests the emulated driver serves, as the driver documents them:
// request number, record size and where the driver writes its error code.
// Kept apart from the plug-in's own description on purpose, so that a slip
// on either side shows as a failing test.

#include <cstddef>
#include <cstdint>

namespace ite::sim {

namespace request {
inline constexpr unsigned long kControlPowerSaving = 0x40206B1E;
inline constexpr unsigned long kAcquireChannel = 0x801C6B14;
inline constexpr unsigned long kIsLocked = 0x801C6B15;
inline constexpr unsigned long kControlPidTable = 0x40186B03; // byte 1: 1 enables, 0 disables
inline constexpr unsigned long kAddPid = 0x40346B04;
inline constexpr unsigned long kRemovePid = 0x40346B05;
inline constexpr unsigned long kResetPidTable = 0x40186B02;
inline constexpr unsigned long kGetSignal = 0x80246B18; // first statistics request
inline constexpr unsigned long kGetCounters = 0x80586B19; // second statistics request
inline constexpr unsigned long kGetChannelTpsInfo = 0x80286B12;
inline constexpr unsigned long kSetStatisticRange = 0x40206B16;
inline constexpr unsigned long kStartCapture = 0x80186F01;
inline constexpr unsigned long kStopCapture = 0x80186F02;
inline constexpr unsigned long kGetDriverInformation = 0x81146F00;
inline constexpr unsigned long kSendRc = 0x80206F04;
inline constexpr unsigned long kReadEeprom = 0x81206B08;
inline constexpr unsigned long kWriteEeprom = 0x81206B02;
inline constexpr unsigned long kReadRegister = 0x81206B06;
inline constexpr unsigned long kWriteRegister = 0x41206B00;
inline constexpr unsigned long kReadEndeavourRegister = 0x81206F01;
inline constexpr unsigned long kWriteEndeavourRegister = 0x41206F00;
inline constexpr unsigned long kGetDeviceId = 0x80026F08;
inline constexpr unsigned long kNullPacketFilter = 0x81086F02;
inline constexpr unsigned long kGetBoardInputValue = 0x80026B1F;
inline constexpr unsigned long kResetRx = 0x80046F05;
} // namespace request

struct RequestInfo {
    unsigned long number;
    std::size_t size;
    // Where the driver's error code goes; width 0 for a request without one.
    std::size_t errorOffset;
    std::size_t errorWidth;
    const char* name;
};

// The description of a request number, or null for one the driver does not
// serve (the ioctl call then fails with ENOTTY, as the kernel's does).
const RequestInfo* findRequest(unsigned long number);

} // namespace ite::sim

/*
 * Finds the description of a driver request by a linear search through a constant table. Each size
 * in the table equals the one encoded in bits 16 to 29 of the Linux ioctl number: 0x801C6B15
 * carries 0x1C, which is 28. A changed number therefore needs a matching size, and the error field
 * must end within it.
 */
#include "sim/DriverRequests.h"

#include <algorithm>
#include <iterator>

namespace ite::sim {

namespace {

using namespace request;

// number, size, error offset, error width (bytes), name. The first
// statistics request has no documented error field; the emulated driver
// keeps its own in the last four bytes.
constexpr RequestInfo kTable[] = {
    { kControlPowerSaving, 32, 8, 8, "ControlPowerSaving" },
    { kAcquireChannel, 28, 8, 4, "AcquireChannel" },
    { kIsLocked, 28, 8, 4, "IsLocked" },
    { kControlPidTable, 24, 4, 4, "ControlPidTable" },
    { kAddPid, 52, 32, 4, "AddPid" },
    { kRemovePid, 52, 32, 4, "RemovePid" },
    { kResetPidTable, 24, 4, 4, "ResetPidTable" },
    { kGetSignal, 36, 32, 4, "GetSignal" },
    { kGetCounters, 88, 64, 4, "GetCounters" },
    { kGetChannelTpsInfo, 40, 16, 8, "GetChannelTpsInfo" },
    { kSetStatisticRange, 32, 8, 8, "SetStatisticRange" },
    { kStartCapture, 24, 0, 0, "StartCapture" },
    { kStopCapture, 24, 0, 0, "StopCapture" },
    { kGetDriverInformation, 276, 144, 4, "GetDriverInformation" },
    { kSendRc, 32, 0, 0, "SendRc" },
    { kReadEeprom, 288, 264, 8, "ReadEeprom" },
    { kWriteEeprom, 288, 264, 8, "WriteEeprom" },
    { kReadRegister, 288, 268, 4, "ReadRegister" },
    { kWriteRegister, 288, 268, 4, "WriteRegister" },
    { kReadEndeavourRegister, 288, 268, 4, "ReadEndeavourRegister" },
    { kWriteEndeavourRegister, 288, 268, 4, "WriteEndeavourRegister" },
    { kGetDeviceId, 2, 0, 0, "GetDeviceId" },
    { kNullPacketFilter, 264, 260, 4, "NullPacketFilter" },
    { kGetBoardInputValue, 2, 0, 0, "GetBoardInputValue" },
    { kResetRx, 4, 0, 0, "ResetRx" },
};

} // namespace

// Compares the whole number, because the low 16 bits are not unique: 0x80186F01 starts a capture
// and 0x81206F01 reads a register. The result points into the static table, so it stays valid and
// must not be freed.
const RequestInfo* findRequest(unsigned long number)
{
    const auto it = std::find_if(
        std::begin(kTable), std::end(kTable), [number](const RequestInfo& info) { return info.number == number; });
    return it == std::end(kTable) ? nullptr : it;
}

} // namespace ite::sim

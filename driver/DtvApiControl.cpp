// The driver's further requests, exported beside the ones the plug-in makes:
// power saving, PID table, TPS, statistic range, EEPROM, registers, device id,
// null-packet filter, board input and reset.

#include <cstring>

#include "driver/DtvApi.h"
#include "driver/DtvCalls.h"
#include "driver/DtvRecord.h"
#include "driver/DtvRequests.h"

using namespace ite;
using namespace ite::dtv;

namespace {

template <typename R> unsigned long pidRequest(int handle, unsigned char index, unsigned short pid)
{
    return exported(call<R>(handle, [&](auto& record) {
        record.set(R::index, index);
        record.set(R::pid, pid);
    }));
}

// Operation 0 reads, 1 writes; processor 1 is selected with 8, any other
// with 0.
template <typename Read, typename Write>
unsigned long registerControl(int handle, int operation, int processor, unsigned short address, unsigned char* value)
{
    if (handle < 1)
        return kDtvInvalidHandle;
    const uint32_t selector = processor == 1 ? 8 : 0;
    const auto fill = [&](auto& record) {
        record.set(ReadRegister::processor, selector);
        record.set(ReadRegister::address, address);
        record.set(ReadRegister::count, 1);
    };
    switch (operation) {
    case 0:
        return exported(
            call<Read>(handle, fill, [&](const auto& record) { *value = record.get(ReadRegister::value); }));
    case 1:
        return exported(call<Write>(handle, [&](auto& record) {
            fill(record);
            record.set(ReadRegister::value, *value);
        }));
    default:
        return kDtvBadOperation;
    }
}

} // namespace

unsigned long DTV_ControlPowerSaving(int handle, unsigned char control)
{
    return exported(
        call<ControlPowerSaving>(handle, [&](auto& record) { record.set(ControlPowerSaving::control, control); }));
}

unsigned long DTV_EnablePIDTable(int handle)
{
    return exported(call<ControlPidTable>(handle, [](auto& record) { record.set(ControlPidTable::enable, 1); }));
}

unsigned long DTV_DisablePIDTable(int handle)
{
    return exported(call<ControlPidTable>(handle, [](auto& record) { record.set(ControlPidTable::enable, 0); }));
}

unsigned long DTV_AddPID(int handle, unsigned char index, unsigned short pid)
{
    return pidRequest<AddPid>(handle, index, pid);
}

unsigned long DTV_RemovePID(int handle, unsigned char index, unsigned short pid)
{
    return pidRequest<RemovePid>(handle, index, pid);
}

unsigned long DTV_ResetPIDTable(int handle)
{
    return exported(call<ResetPidTable>(handle));
}

unsigned long DTV_GetChannelTPSInfo(int handle, DtvChannelTpsInfo* info)
{
    return exported(call<GetChannelTpsInfo>(
        handle, [&](auto& record) { record.set(GetChannelTpsInfo::address, reinterpret_cast<uintptr_t>(info)); }));
}

unsigned long DTV_SetStatisticRange(int handle, unsigned char first, unsigned short second)
{
    return exported(call<SetStatisticRange>(handle, [&](auto& record) {
        record.set(SetStatisticRange::first, first);
        record.set(SetStatisticRange::second, second);
    }));
}

unsigned long DTV_ReadEEPROM(int handle, unsigned short address, unsigned char* value)
{
    return exported(call<ReadEeprom>(
        handle,
        [&](auto& record) {
            record.set(ReadEeprom::address, address);
            record.set(ReadEeprom::count, 1);
        },
        [&](const auto& record) { *value = record.get(ReadEeprom::value); }));
}

unsigned long DTV_WriteEEPROM(int handle, unsigned char image[256])
{
    // The checksum goes into the caller's image before anything else, so the
    // caller sees it even when the handle is refused.
    int sum = 0;
    for (std::size_t i = 2; i < WriteEeprom::imageSize; ++i)
        sum += image[i];
    image[1] = static_cast<unsigned char>(sum & 0xFF);
    image[0] = static_cast<unsigned char>((sum >> 8) & 0xFF);

    return exported(call<WriteEeprom>(handle, [&](auto& record) {
        record.set(WriteEeprom::count, 1);
        std::memcpy(record.bytes() + WriteEeprom::imageOffset, image, WriteEeprom::imageSize);
    }));
}

unsigned long DTV_RegisterControl(
    int handle, int operation, int processor, unsigned short address, unsigned char* value)
{
    return registerControl<ReadRegister, WriteRegister>(handle, operation, processor, address, value);
}

unsigned long DTV_EndeavourRegisterControl(
    int handle, int operation, int processor, unsigned short address, unsigned char* value)
{
    return registerControl<ReadEndeavourRegister, WriteEndeavourRegister>(handle, operation, processor, address, value);
}

unsigned long DTV_GetDeviceID(int handle, unsigned short* id)
{
    static_assert(sizeof(*id) == GetDeviceId::size);
    return exported(callOn<GetDeviceId>(handle, reinterpret_cast<unsigned char*>(id)));
}

unsigned long DTV_NULLPacket_Pilter(int handle, DtvNullPacketFilter* filter)
{
    static_assert(sizeof(DtvNullPacketFilter) == NullPacketFilter::size);
    return exported(callOn<NullPacketFilter>(handle, filter->bytes));
}

unsigned long DTV_GetBoardInputValue(int handle, unsigned char* value)
{
    if (handle < 1) {
        *value = 0;
        return kDtvInvalidHandle;
    }
    // The value is handed back even from a failed call: the zeroed record's
    // byte unless the driver wrote it.
    Record<GetBoardInputValue> record;
    const DtvResult issued = record.issue(handle);
    *value = record.get(GetBoardInputValue::value);
    return exported(issued);
}

unsigned long DTV_RX_Reset(int handle, const unsigned char* value)
{
    return exported(call<ResetRx>(handle, [&](auto& record) { record.set(ResetRx::value, *value); }));
}

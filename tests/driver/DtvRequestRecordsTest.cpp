// What each DTV function hands the driver: request numbers, record sizes and
// every byte of each record, written out from the driver's request table.

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "tests/driver/DeviceFixture.h"

namespace {

using ite::test::le;

// Bytes a record must hold from this offset on. A table entry needs a field only where it expects
// something other than zero, since image() fills in the rest.
struct Field {
    std::size_t offset;
    std::vector<uint8_t> bytes;
};

// One ioctl call as the emulator should record it. The size also sits inside the number, in the
// bits above the low 16 as Linux lays out ioctl numbers: 0x40206B1E carries 0x20, so its record is
// 32 bytes long.
struct Request {
    unsigned long number;
    std::size_t size;
    std::vector<Field> fields; // every other byte is zero
};

// One API call and the requests it must issue, in order. GetStatistic sends two and DeviceClose
// three, so the order and the count are checked along with the contents.
struct Case {
    const char* name;
    std::function<void(int)> call;
    std::vector<Request> requests;
};

// Builds the whole expected record by laying the fields over zeros, so a stray nonzero byte in the
// real record shows up as a difference. For ControlPowerSaving that gives 32 bytes, all zero but
// for 0x5A at offset 1.
std::vector<uint8_t> image(const Request& request)
{
    std::vector<uint8_t> bytes(request.size, 0);
    for (const auto& field : request.fields) {
        EXPECT_LE(field.offset + field.bytes.size(), request.size);
        std::copy(field.bytes.begin(), field.bytes.end(), bytes.begin() + static_cast<long>(field.offset));
    }
    return bytes;
}

// Some records carry the address of the caller's buffer instead of its contents. As an integer the
// address can be given to le() like other numbers and compared as eight record bytes.
uint64_t address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

class DtvRequestRecords : public ite::test::DeviceFixture { };

TEST_F(DtvRequestRecords, EveryFunctionSendsItsRequestAndRecord)
{
    // These buffers are static so that the lambdas in the table can name them without a capture.
    // The plain locals further down are captured by reference instead.
    static unsigned char rc[184] = { 0x47 };
    static DtvChannelTpsInfo tps;
    static DtvNullPacketFilter filter;
    static unsigned char eeprom[256];
    for (int i = 0; i < 256; ++i)
        eeprom[i] = static_cast<unsigned char>(i);
    // WriteEEPROM is expected to send the caller's image with the first two bytes replaced by the
    // sum of the other 254.
    std::vector<uint8_t> eepromSent(eeprom, eeprom + 256);
    int sum = 0;
    for (int i = 2; i < 256; ++i)
        sum += i;
    // The sum of 2 to 255 is 32639, or 0x7F7F, so both bytes become 0x7F where the caller's image
    // holds 0 and 1.
    eepromSent[0] = static_cast<uint8_t>(sum >> 8);
    eepromSent[1] = static_cast<uint8_t>(sum);
    std::memset(filter.bytes, 0, sizeof filter.bytes);
    // Marking bytes 0 and 259 pins where the filter starts in the record and how far it reaches.
    // The record is 264 bytes long, and its last four must stay zero.
    filter.bytes[0] = 0x12;
    filter.bytes[259] = 0x34;

    int locked = 0;
    DtvStatistic statistic {};
    DtvDriverInformation info {};
    unsigned char value = 0x9C;
    unsigned short id = 0;

    const unsigned long kRegisterRead = 0x81206B06, kRegisterWrite = 0x41206B00;
    const unsigned long kEndeavourRead = 0x81206F01, kEndeavourWrite = 0x41206F00;
    // Expected fields of a register record: selector at offset 4, register at 8, a 1 at 10 and,
    // for a write only, the value at 11. A read lists no field at 11, so that byte must be zero
    // even though the caller's value holds 0x9C.
    auto reg = [](uint32_t selector, bool write) {
        std::vector<Field> fields = { { 4, le(selector, 4) }, { 8, le(0x4321, 2) }, { 10, { 1 } } };
        if (write)
            fields.push_back({ 11, { 0x9C } });
        return fields;
    };

    // Argument values are chosen to stand out at their offsets. Processor 1 gives selector 8,
    // while 0 and 2 both give 0. DisablePIDTable shares its number with EnablePIDTable and differs
    // only by a zero at offset 1. DeviceClose must stay last, because the loop uses one handle for
    // the whole table and this case closes it.
    const Case cases[] = {
        { "ControlPowerSaving", [](int h) { DTV_ControlPowerSaving(h, 0x5A); },
            { { 0x40206B1E, 32, { { 1, { 0x5A } } } } } },
        { "AcquireChannel", [](int h) { DTV_AcquireChannel(h, 177000, 6000); },
            { { 0x801C6B14, 28, { { 2, le(6000, 2) }, { 4, le(177000, 4) } } } } },
        { "IsLocked", [&](int h) { DTV_IsLocked(h, &locked); }, { { 0x801C6B15, 28, {} } } },
        { "EnablePIDTable", [](int h) { DTV_EnablePIDTable(h); }, { { 0x40186B03, 24, { { 1, { 1 } } } } } },
        { "DisablePIDTable", [](int h) { DTV_DisablePIDTable(h); }, { { 0x40186B03, 24, {} } } },
        { "AddPID", [](int h) { DTV_AddPID(h, 7, 0x1FFF); },
            { { 0x40346B04, 52, { { 1, { 7 } }, { 28, le(0x1FFF, 2) } } } } },
        { "RemovePID", [](int h) { DTV_RemovePID(h, 200, 0x111); },
            { { 0x40346B05, 52, { { 1, { 200 } }, { 28, le(0x111, 2) } } } } },
        { "ResetPIDTable", [](int h) { DTV_ResetPIDTable(h); }, { { 0x40186B02, 24, {} } } },
        { "GetStatistic", [&](int h) { DTV_GetStatistic(h, &statistic); },
            { { 0x80246B18, 36, {} }, { 0x80586B19, 88, {} } } },
        { "GetChannelTPSInfo", [](int h) { DTV_GetChannelTPSInfo(h, &tps); },
            { { 0x80286B12, 40, { { 8, le(address(&tps), 8) } } } } },
        { "SetStatisticRange", [](int h) { DTV_SetStatisticRange(h, 0xA5, 0xBEEF); },
            { { 0x40206B16, 32, { { 1, { 0xA5 } }, { 2, le(0xBEEF, 2) } } } } },
        { "StartCapture", [](int h) { DTV_StartCapture(h); }, { { 0x80186F01, 24, {} } } },
        { "StopCapture", [](int h) { DTV_StopCapture(h); }, { { 0x80186F02, 24, {} } } },
        { "GetDriverInformation", [&](int h) { DTV_GetDriverInformation(h, &info); }, { { 0x81146F00, 276, {} } } },
        { "SendRC", [](int h) { DTV_SendRC(h, rc, sizeof rc); },
            { { 0x80206F04, 32, { { 0, le(184, 8) }, { 8, le(address(rc), 8) } } } } },
        { "ReadEEPROM", [&](int h) { DTV_ReadEEPROM(h, 0xAB, &value); },
            { { 0x81206B08, 288, { { 2, le(0xAB, 2) }, { 4, { 1 } } } } } },
        { "WriteEEPROM", [](int h) { DTV_WriteEEPROM(h, eeprom); },
            { { 0x81206B02, 288, { { 4, { 1 } }, { 5, eepromSent } } } } },
        { "RegisterControl read, processor 1", [&](int h) { DTV_RegisterControl(h, 0, 1, 0x4321, &value); },
            { { kRegisterRead, 288, reg(8, false) } } },
        { "RegisterControl read, processor 0", [&](int h) { DTV_RegisterControl(h, 0, 0, 0x4321, &value); },
            { { kRegisterRead, 288, reg(0, false) } } },
        { "RegisterControl read, processor 2", [&](int h) { DTV_RegisterControl(h, 0, 2, 0x4321, &value); },
            { { kRegisterRead, 288, reg(0, false) } } },
        { "RegisterControl write, processor 1", [&](int h) { DTV_RegisterControl(h, 1, 1, 0x4321, &value); },
            { { kRegisterWrite, 288, reg(8, true) } } },
        { "EndeavourRegisterControl read", [&](int h) { DTV_EndeavourRegisterControl(h, 0, 1, 0x4321, &value); },
            { { kEndeavourRead, 288, reg(8, false) } } },
        { "EndeavourRegisterControl write", [&](int h) { DTV_EndeavourRegisterControl(h, 1, 0, 0x4321, &value); },
            { { kEndeavourWrite, 288, reg(0, true) } } },
        { "GetDeviceID", [&](int h) { DTV_GetDeviceID(h, &id); }, { { 0x80026F08, 2, {} } } },
        { "NULLPacket_Pilter", [](int h) { DTV_NULLPacket_Pilter(h, &filter); },
            { { 0x81086F02, 264, { { 0, { 0x12 } }, { 259, { 0x34 } } } } } },
        { "GetBoardInputValue", [&](int h) { DTV_GetBoardInputValue(h, &value); }, { { 0x80026B1F, 2, {} } } },
        { "RX_Reset",
            [](int h) {
                // A local is enough here because the record holds the byte itself, unlike SendRC,
                // whose record holds a pointer.
                const unsigned char reset = 0xC3;
                DTV_RX_Reset(h, &reset);
            },
            { { 0x80046F05, 4, { { 0, { 0xC3 } } } } } },
        { "DeviceClose", [](int h) { DTV_DeviceClose(h); },
            { { 0x40186B02, 24, {} }, { 0x40186B03, 24, {} }, { 0x80186F02, 24, {} } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the events of the previous case, so that ioctls() returns this call's requests
        // alone.
        clearEvents();
        // The read cases are handed this same variable to store into, so it is set again before
        // the write cases send it.
        value = 0x9C;
        c.call(handle);
        const auto sent = ioctls();
        // This has to be an assertion that ends the test: the loop below indexes c.requests by the
        // position in sent.
        ASSERT_EQ(sent.size(), c.requests.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].request, c.requests[i].number) << std::hex << sent[i].request;
            EXPECT_EQ(sent[i].record.size(), c.requests[i].size);
            EXPECT_EQ(sent[i].record, image(c.requests[i]));
        }
    }
}

} // namespace

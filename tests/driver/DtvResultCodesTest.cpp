// The result codes every DTV function gives: invalid handle, failed ioctl
// call, and the driver's own error copied from the record at the width the
// driver writes it.

#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "sim/DriverRequests.h"
#include "tests/driver/DeviceFixture.h"

namespace {

namespace request = ite::sim::request;

// One exported function with fixed arguments, ready to be called with whatever handle a test
// chooses.
struct Function {
    const char* name;
    std::function<unsigned long(int)> call;
    // The request whose error field gives the result, and that field's width
    // in bytes; 0 for a function that has none.
    unsigned long request;
    // Picks the code and the expected result in DriverErrorIsCopiedFromTheRecord. With 0 the
    // function must return success even when the driver has an error set for its request.
    std::size_t errorWidth;
};

// The list that all three tests walk. DeviceClose is missing because two of them use the fixture's
// open handle for each entry in turn, and closing it would spoil the entries after it.
std::vector<Function> functions()
{
    // The lambdas run after this function has returned, so the variables they write to must be
    // static. That also lets them do without captures.
    static int locked;
    static DtvStatistic statistic;
    static DtvDriverInformation info;
    static DtvChannelTpsInfo tps;
    static DtvNullPacketFilter filter;
    static unsigned char image[256];
    static unsigned char value;
    static unsigned short id;
    static const unsigned char rc[184] = {};
    return {
        { "AcquireChannel", [](int h) { return DTV_AcquireChannel(h, 177000, 6000); }, request::kAcquireChannel, 4 },
        { "IsLocked", [](int h) { return DTV_IsLocked(h, &locked); }, request::kIsLocked, 4 },
        { "StartCapture", [](int h) { return DTV_StartCapture(h); }, request::kStartCapture, 0 },
        { "StopCapture", [](int h) { return DTV_StopCapture(h); }, request::kStopCapture, 0 },
        { "GetStatistic", [](int h) { return DTV_GetStatistic(h, &statistic); }, request::kGetCounters, 4 },
        { "GetDriverInformation", [](int h) { return DTV_GetDriverInformation(h, &info); },
            request::kGetDriverInformation, 4 },
        { "SendRC", [](int h) { return DTV_SendRC(h, rc, sizeof rc); }, request::kSendRc, 0 },
        { "ControlPowerSaving", [](int h) { return DTV_ControlPowerSaving(h, 1); }, request::kControlPowerSaving, 8 },
        { "EnablePIDTable", [](int h) { return DTV_EnablePIDTable(h); }, request::kControlPidTable, 4 },
        { "DisablePIDTable", [](int h) { return DTV_DisablePIDTable(h); }, request::kControlPidTable, 4 },
        { "AddPID", [](int h) { return DTV_AddPID(h, 1, 0x111); }, request::kAddPid, 4 },
        { "RemovePID", [](int h) { return DTV_RemovePID(h, 1, 0x111); }, request::kRemovePid, 4 },
        { "ResetPIDTable", [](int h) { return DTV_ResetPIDTable(h); }, request::kResetPidTable, 4 },
        { "GetChannelTPSInfo", [](int h) { return DTV_GetChannelTPSInfo(h, &tps); }, request::kGetChannelTpsInfo, 8 },
        { "SetStatisticRange", [](int h) { return DTV_SetStatisticRange(h, 1, 2); }, request::kSetStatisticRange, 8 },
        { "ReadEEPROM", [](int h) { return DTV_ReadEEPROM(h, 3, &value); }, request::kReadEeprom, 8 },
        { "WriteEEPROM", [](int h) { return DTV_WriteEEPROM(h, image); }, request::kWriteEeprom, 8 },
        { "RegisterControl read", [](int h) { return DTV_RegisterControl(h, 0, 0, 1, &value); }, request::kReadRegister,
            4 },
        { "RegisterControl write", [](int h) { return DTV_RegisterControl(h, 1, 0, 1, &value); },
            request::kWriteRegister, 4 },
        { "EndeavourRegisterControl read", [](int h) { return DTV_EndeavourRegisterControl(h, 0, 1, 1, &value); },
            request::kReadEndeavourRegister, 4 },
        { "EndeavourRegisterControl write", [](int h) { return DTV_EndeavourRegisterControl(h, 1, 1, 1, &value); },
            request::kWriteEndeavourRegister, 4 },
        { "GetDeviceID", [](int h) { return DTV_GetDeviceID(h, &id); }, request::kGetDeviceId, 0 },
        { "NULLPacket_Pilter", [](int h) { return DTV_NULLPacket_Pilter(h, &filter); }, request::kNullPacketFilter, 4 },
        { "GetBoardInputValue", [](int h) { return DTV_GetBoardInputValue(h, &value); }, request::kGetBoardInputValue,
            0 },
        { "RX_Reset",
            [](int h) {
                // Needed only until DTV_RX_Reset returns, so it can live inside the lambda.
                const unsigned char reset = 1;
                return DTV_RX_Reset(h, &reset);
            },
            request::kResetRx, 0 },
    };
}

class DtvResultCodes : public ite::test::DeviceFixture { };

TEST_F(DtvResultCodes, InvalidHandleReachesNoDriver)
{
    auto all = functions();
    // DeviceClose can join here, since no valid handle is passed. Its request and width are 0
    // because this test reads neither.
    all.push_back({ "DeviceClose", [](int h) { return DTV_DeviceClose(h); }, 0, 0 });
    // Zero counts as invalid too, not just negative numbers. The last value is the smallest int,
    // written as a subtraction because 2147483648 does not fit an int literal.
    for (const int invalid : { 0, -1, -2147483647 - 1 }) {
        for (const auto& f : all) {
            SCOPED_TRACE(std::string(f.name) + " with handle " + std::to_string(invalid));
            // The counters run on through the test, so each call is judged by the difference
            // between two snapshots.
            const auto before = emulator().calls();
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            // Besides returning the code, the function must print nothing on either stream and
            // issue neither an ioctl nor a close.
            EXPECT_EQ(f.call(invalid), ite::kDtvInvalidHandle);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            const auto after = emulator().calls();
            EXPECT_EQ(after.ioctl, before.ioctl);
            EXPECT_EQ(after.close, before.close);
        }
        char buffer[188];
        // DTV_GetData is checked apart from the list because it reports failure as -1 and not as a
        // result code.
        EXPECT_EQ(DTV_GetData(invalid, sizeof buffer, buffer), -1);
    }
    // Compared with zero and not with a snapshot: no read may have happened since the emulator
    // began counting.
    EXPECT_EQ(emulator().calls().read, 0u);
}

TEST_F(DtvResultCodes, FailedIoctlCallGives65)
{
    for (const int error : { EIO, ENOTTY, EFAULT }) {
        ite::sim::Faults faults;
        // The kEveryRequest key makes each ioctl fail, so one setting serves the whole list and
        // f.request is not needed.
        faults.ioctlErrors[ite::sim::kEveryRequest] = error;
        rx->setFaults(faults);
        for (const auto& f : functions()) {
            SCOPED_TRACE(std::string(f.name) + " with errno " + std::to_string(error));
            // Every function in this loop fails with the same errno. Without the reset, a value
            // left by the previous function would satisfy the check for one that lost its own.
            errno = 0;
            EXPECT_EQ(f.call(handle), ite::kDtvIoctlFailed);
            // Callers of the exported functions may still ask errno why.
            EXPECT_EQ(errno, error);
        }
    }
}

TEST_F(DtvResultCodes, DriverErrorIsCopiedFromTheRecord)
{
    for (const auto& f : functions()) {
        SCOPED_TRACE(f.name);
        // A code that does not fit a narrower field shows a width slip.
        const uint64_t code = f.errorWidth == 8 ? 0x000000ABCDEF0123 : 0x87654321;
        ite::sim::Faults faults;
        // The 8-byte code needs 40 bits, so a copy of only four bytes would return 0xCDEF0123. The
        // 4-byte code 0x87654321 has its top bit set, so widening it through a signed 32-bit type
        // would give a different 64-bit result.
        faults.driverErrors[f.request] = code;
        rx->setFaults(faults);
        EXPECT_EQ(f.call(handle), f.errorWidth == 0 ? ite::kDtvSuccess : code);
        rx->setFaults({});
        // With the fault gone the same call must succeed, so an error code may not linger from one
        // call to the next.
        EXPECT_EQ(f.call(handle), ite::kDtvSuccess);
    }
}

} // namespace

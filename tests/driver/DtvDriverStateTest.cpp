// What the DTV functions change in the driver and what they hand back from
// it, decoded and encoded by the emulated driver at its own offsets.

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "sim/DriverRequests.h"
#include "tests/driver/DeviceFixture.h"

namespace {

namespace request = ite::sim::request;
using ite::sim::ReceiverState;

// Each test gets receiver 0 freshly opened through `handle`. It prepares or inspects the driver's
// side through `rx`, so a value is checked on the far side of the call and not only by its return
// code.
class DtvDriverState : public ite::test::DeviceFixture { };

TEST_F(DtvDriverState, AcquireChannelTakesSmallBandwidthsAsMHz)
{
    const struct {
        unsigned short given;
        // Values up to 9 are multiplied by 1000, so 9 becomes 9000, while 10 is already taken as
        // kHz and goes out as 10. Zero stays zero, and 65535 shows that the largest value passes
        // unchanged.
        uint16_t sent;
    } cases[] = { { 6, 6000 }, { 6000, 6000 }, { 10, 10 }, { 9, 9000 }, { 8, 8000 }, { 0, 0 }, { 65535, 65535 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(DTV_AcquireChannel(handle, 473000, c.given), ite::kDtvSuccess);
        EXPECT_EQ(rx->state().tuning.frequencyKHz, 473000u);
        EXPECT_EQ(rx->state().tuning.bandwidthKHz, c.sent);
    }
}

TEST_F(DtvDriverState, IsLockedOnlyWhereSomethingIsOnTheAir)
{
    broadcast(177000);
    const struct {
        uint32_t frequencyKHz;
        unsigned short bandwidth;
        // A lock needs both the frequency and the bandwidth of the broadcast: 177000 with 8000
        // finds nothing. The 6 is sent as 6000 and therefore locks like the first case.
        int locked;
    } cases[] = { { 177000, 6000, 1 }, { 177000, 6, 1 }, { 189000, 6000, 0 }, { 177000, 8000, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequencyKHz);
        ASSERT_EQ(DTV_AcquireChannel(handle, c.frequencyKHz, c.bandwidth), ite::kDtvSuccess);
        // Starts as neither answer, so a call that left it alone would fail the comparison in
        // every case.
        int locked = -1;
        EXPECT_EQ(DTV_IsLocked(handle, &locked), ite::kDtvSuccess);
        EXPECT_EQ(locked, c.locked);
    }
}

TEST_F(DtvDriverState, StatisticFillsEveryFieldButTheReservedOne)
{
    // The last group is the signal the receiver will report: present, quality 77, strength 88 and
    // the second indicator. The counters set next come from a separate request, and one call has
    // to merge the two.
    broadcast(177000, {}, { true, 77, 88, 0x01020304 });
    rx->edit([](ReceiverState& state) { state.counters = { 0x1122334455667788, 0x99AABBCCDDEEFF00, 0xBEEF }; });
    ASSERT_EQ(DTV_AcquireChannel(handle, 177000, 6000), ite::kDtvSuccess);

    DtvStatistic statistic;
    // The fill makes an unwritten field recognisable: the reserved one must still read 0xABAB
    // afterwards.
    std::memset(&statistic, 0xAB, sizeof statistic);
    EXPECT_EQ(DTV_GetStatistic(handle, &statistic), ite::kDtvSuccess);
    EXPECT_EQ(statistic.counterA, 0x1122334455667788u);
    EXPECT_EQ(statistic.counterB, 0x99AABBCCDDEEFF00u);
    EXPECT_EQ(statistic.counterC, 0xBEEF);
    EXPECT_EQ(statistic.signalQuality, 77);
    EXPECT_EQ(statistic.signalStrength, 88);
    EXPECT_EQ(statistic.reserved, 0xABAB);
    EXPECT_EQ(statistic.signalPresent, 1u);
    EXPECT_EQ(statistic.secondIndicator, 0x01020304u);

    // The structure is not refilled here. It still holds strength 88 and the present mark from the
    // first call, so the zeros below prove that both are overwritten when nothing is on the air.
    ASSERT_EQ(DTV_AcquireChannel(handle, 189000, 6000), ite::kDtvSuccess);
    EXPECT_EQ(DTV_GetStatistic(handle, &statistic), ite::kDtvSuccess);
    EXPECT_EQ(statistic.signalPresent, 0u);
    EXPECT_EQ(statistic.signalStrength, 0);
}

TEST_F(DtvDriverState, StatisticUntouchedUnlessBothRequestsGoThrough)
{
    // Runs the call on a filled structure and compares all its bytes. If the first request's
    // results were stored before the second had succeeded, the round in which the second fails
    // would show it.
    const auto untouched = [](const std::function<unsigned long(DtvStatistic*)>& call, unsigned long result) {
        DtvStatistic statistic;
        std::memset(&statistic, 0xAB, sizeof statistic);
        DtvStatistic before = statistic;
        EXPECT_EQ(call(&statistic), result);
        EXPECT_EQ(std::memcmp(&statistic, &before, sizeof statistic), 0);
    };
    untouched([](DtvStatistic* s) { return DTV_GetStatistic(0, s); }, ite::kDtvInvalidHandle);
    for (const unsigned long failing : { request::kGetSignal, request::kGetCounters }) {
        SCOPED_TRACE(failing);
        ite::sim::Faults faults;
        // An entry here makes the ioctl itself fail, which the API reports as kDtvIoctlFailed. The
        // driverErrors used in other tests let the ioctl succeed and return an error code along
        // with its data.
        faults.ioctlErrors[failing] = EIO;
        rx->setFaults(faults);
        untouched([this](DtvStatistic* s) { return DTV_GetStatistic(handle, s); }, ite::kDtvIoctlFailed);
    }
}

TEST_F(DtvDriverState, StatisticIgnoresTheFirstRequestsError)
{
    broadcast(177000, {}, { true, 60, 75, 0 });
    ASSERT_EQ(DTV_AcquireChannel(handle, 177000, 6000), ite::kDtvSuccess);
    ite::sim::Faults faults;
    // The code 9 comes back with an otherwise completed signal request. The function neither
    // returns it nor stops, and the strength of 75 still reaches the caller.
    faults.driverErrors[request::kGetSignal] = 9;
    rx->setFaults(faults);
    DtvStatistic statistic {};
    EXPECT_EQ(DTV_GetStatistic(handle, &statistic), ite::kDtvSuccess);
    EXPECT_EQ(statistic.signalStrength, 75);
}

TEST_F(DtvDriverState, DriverInformationTexts)
{
    rx->edit([](ReceiverState& state) {
        // The second text fills its 32 bytes and the fifth its 8, leaving no room for a
        // terminator. Callers must read such fields by length, as the checks below do: a string
        // read from offset 104 would run on into the model text at 112.
        state.texts = { "drv", "api-version-that-is-exactly-32ch", "fw1", "fw2", "Company8", "model" };
    });
    DtvDriverInformation info;
    std::memset(info.bytes, 0xEE, sizeof info.bytes);
    EXPECT_EQ(DTV_GetDriverInformation(handle, &info), ite::kDtvSuccess);
    const auto* bytes = reinterpret_cast<const char*>(info.bytes);
    EXPECT_STREQ(bytes + 0, "drv");
    EXPECT_EQ(std::string(bytes + 16, 32), "api-version-that-is-exactly-32ch");
    EXPECT_STREQ(bytes + 48, "fw1");
    EXPECT_STREQ(bytes + 64, "fw2");
    EXPECT_EQ(std::string(bytes + 104, 8), "Company8");
    EXPECT_STREQ(bytes + 112, "model");
    // The fill has to survive here, so the function must write the texts one by one and not clear
    // or copy over the whole structure.
    EXPECT_EQ(info.bytes[80], 0xEE) << "bytes 80 to 103 are not the driver's";
}

TEST_F(DtvDriverState, PidTable)
{
    EXPECT_EQ(DTV_EnablePIDTable(handle), ite::kDtvSuccess);
    EXPECT_TRUE(rx->state().pidTableEnabled);
    EXPECT_EQ(DTV_AddPID(handle, 0, 0x111), ite::kDtvSuccess);
    // 0x1FFF is the largest PID, as a PID has 13 bits. Together with the entry at index 0 it shows
    // that rows are keyed by index, and that removing one leaves the other in place.
    EXPECT_EQ(DTV_AddPID(handle, 31, 0x1FFF), ite::kDtvSuccess);
    EXPECT_EQ(rx->state().pidTable, (std::map<uint8_t, uint16_t> { { 0, 0x111 }, { 31, 0x1FFF } }));
    EXPECT_EQ(DTV_RemovePID(handle, 0, 0x111), ite::kDtvSuccess);
    EXPECT_EQ(rx->state().pidTable, (std::map<uint8_t, uint16_t> { { 31, 0x1FFF } }));
    EXPECT_EQ(DTV_ResetPIDTable(handle), ite::kDtvSuccess);
    EXPECT_TRUE(rx->state().pidTable.empty());
    EXPECT_EQ(DTV_DisablePIDTable(handle), ite::kDtvSuccess);
    EXPECT_FALSE(rx->state().pidTableEnabled);
}

TEST_F(DtvDriverState, EepromReadAndWrite)
{
    unsigned char image[256];
    for (int i = 0; i < 256; ++i)
        image[i] = static_cast<unsigned char>(255 - i);
    // The call first stores a checksum in bytes 0 and 1 of this same array. Bytes 2 to 255 hold
    // 253 down to 0, whose sum is 32131 or 0x7D83, so the image starts with 0x7D 0x83. The
    // comparison below works because the caller's copy was changed too.
    EXPECT_EQ(DTV_WriteEEPROM(handle, image), ite::kDtvSuccess);
    const auto eeprom = rx->state().eeprom;
    EXPECT_EQ(std::memcmp(eeprom.data(), image, 256), 0);

    unsigned char value = 0;
    EXPECT_EQ(DTV_ReadEEPROM(handle, 0x10, &value), ite::kDtvSuccess);
    EXPECT_EQ(value, 255 - 0x10);
    // The last address holds 255 - 255 = 0. The variable still has 0xEF from the read before, so
    // the zero must come from this call.
    EXPECT_EQ(DTV_ReadEEPROM(handle, 0xFF, &value), ite::kDtvSuccess);
    EXPECT_EQ(value, 0);
}

TEST_F(DtvDriverState, EepromValueWrittenOnlyAfterASuccessfulCall)
{
    rx->edit([](ReceiverState& state) { state.eeprom[3] = 0x42; });
    unsigned char value = 0x77;
    EXPECT_EQ(DTV_ReadEEPROM(0, 3, &value), ite::kDtvInvalidHandle);
    ite::sim::Faults faults;
    faults.ioctlErrors[request::kReadEeprom] = EIO;
    rx->setFaults(faults);
    EXPECT_EQ(DTV_ReadEEPROM(handle, 3, &value), ite::kDtvIoctlFailed);
    EXPECT_EQ(value, 0x77);
    // The same object is used again, and without this the ioctl would go on failing and the
    // driver's own code would never be seen.
    faults.ioctlErrors.clear();
    faults.driverErrors[request::kReadEeprom] = 5;
    rx->setFaults(faults);
    // The driver's code becomes the return value, yet the byte is handed over, because the ioctl
    // went through. A caller can therefore find its variable changed although the result is not
    // success.
    EXPECT_EQ(DTV_ReadEEPROM(handle, 3, &value), 5u);
    EXPECT_EQ(value, 0x42);
}

TEST_F(DtvDriverState, EepromChecksumGoesIntoTheCallersImageWhateverTheHandle)
{
    const struct {
        // The checksum is the 16-bit sum of the 254 bytes from index 2 on, stored high byte first:
        // a fill of 1 gives 254, or 0x00FE, hence 0x00 and 0xFE.
        uint8_t fill;
        int handle;
        uint8_t byte0, byte1;
    } cases[] = {
        { 1, 0, 0x00, 0xFE }, // sum 254
        { 1, -5, 0x00, 0xFE },
        { 0xFF, 0, 0xFD, 0x02 }, // sum 254 * 255 = 0xFD02
        { 0, 0, 0x00, 0x00 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        unsigned char image[256];
        std::memset(image, c.fill, sizeof image);
        // Marks the two checksum bytes with a value that must not be counted. With a fill of 0 the
        // sum has to come out as 0, which it would not if these were included.
        image[0] = image[1] = 0x5A;
        // The handle is refused only after the checksum has been stored, so the caller's array
        // changes even though nothing is written to a device.
        EXPECT_EQ(DTV_WriteEEPROM(c.handle, image), ite::kDtvInvalidHandle);
        EXPECT_EQ(image[0], c.byte0);
        EXPECT_EQ(image[1], c.byte1);
        EXPECT_EQ(image[2], c.fill);
    }
}

TEST_F(DtvDriverState, RegistersOfBothProcessorsInBothSpaces)
{
    using Control = unsigned long (*)(int, int, int, unsigned short, unsigned char*);
    const struct {
        Control control;
        bool endeavour;
    } spaces[] = { { DTV_RegisterControl, false }, { DTV_EndeavourRegisterControl, true } };
    for (const auto& space : spaces) {
        for (const int processor : { 0, 1 }) {
            SCOPED_TRACE(std::to_string(space.endeavour) + "/" + std::to_string(processor));
            // Gives each combination its own value, 0x30 to 0x33, so that a read answered from the
            // wrong space or processor cannot pass.
            unsigned char value = static_cast<unsigned char>(0x30 + processor + (space.endeavour ? 2 : 0));
            EXPECT_EQ(space.control(handle, 1, processor, 0xF000, &value), ite::kDtvSuccess);
            // The driver does not see the processor number as given: processor 1 is passed on as 8
            // and processor 0 as 0.
            const uint32_t selector = processor == 1 ? 8 : 0;
            EXPECT_EQ(rx->state().registers.at({ space.endeavour, selector, 0xF000 }), value);
            unsigned char read = 0;
            EXPECT_EQ(space.control(handle, 0, processor, 0xF000, &read), ite::kDtvSuccess);
            EXPECT_EQ(read, value);
        }
    }
    // All four writes used address 0xF000. Four separate entries mean that neither the space nor
    // the processor was dropped on the way.
    EXPECT_EQ(rx->state().registers.size(), 4u);
}

TEST_F(DtvDriverState, RegisterControlWithAnotherOperation)
{
    unsigned char value = 0x11;
    for (const auto control : { DTV_RegisterControl, DTV_EndeavourRegisterControl }) {
        EXPECT_EQ(control(handle, 2, 0, 1, &value), ite::kDtvBadOperation);
        EXPECT_EQ(control(handle, -1, 0, 1, &value), ite::kDtvBadOperation);
        // With both arguments bad, the handle's error wins, so the handle is checked before the
        // operation.
        EXPECT_EQ(control(0, 2, 0, 1, &value), ite::kDtvInvalidHandle);
    }
    // Both kinds of refusal happen before any request is issued. This check relies on the fixture
    // having cleared the log after opening the device.
    EXPECT_TRUE(ioctls().empty());
    EXPECT_EQ(value, 0x11);
}

TEST_F(DtvDriverState, SmallerRequests)
{
    rx->edit([](ReceiverState& state) {
        state.deviceId = 0x9135;
        state.boardInput = 0x5C;
    });
    EXPECT_EQ(DTV_ControlPowerSaving(handle, 1), ite::kDtvSuccess);
    EXPECT_EQ(DTV_SetStatisticRange(handle, 0xA5, 0xBEEF), ite::kDtvSuccess);
    const unsigned char reset = 0xC3;
    EXPECT_EQ(DTV_RX_Reset(handle, &reset), ite::kDtvSuccess);
    DtvNullPacketFilter filter {};
    filter.bytes[0] = 1;
    filter.bytes[2] = 0x1F;
    // A byte far into the filter is set as well as two near its start, to show that the filter is
    // carried over at full length.
    filter.bytes[259] = 0x77;
    EXPECT_EQ(DTV_NULLPacket_Pilter(handle, &filter), ite::kDtvSuccess);
    unsigned short id = 0;
    EXPECT_EQ(DTV_GetDeviceID(handle, &id), ite::kDtvSuccess);
    unsigned char input = 0;
    EXPECT_EQ(DTV_GetBoardInputValue(handle, &input), ite::kDtvSuccess);

    // One snapshot taken after all the calls, so it also shows that no later request disturbed
    // what an earlier one had set.
    const ReceiverState state = rx->state();
    EXPECT_EQ(state.powerSaving, 1);
    EXPECT_EQ(state.statisticRangeFirst, 0xA5);
    EXPECT_EQ(state.statisticRangeSecond, 0xBEEF);
    EXPECT_EQ(state.resetValue, 0xC3u);
    EXPECT_EQ(state.nullPacketFilter[0], 1);
    EXPECT_EQ(state.nullPacketFilter[2], 0x1F);
    EXPECT_EQ(state.nullPacketFilter[259], 0x77);
    EXPECT_EQ(id, 0x9135);
    EXPECT_EQ(input, 0x5C);
}

TEST_F(DtvDriverState, BoardInputValueIsHandedBackEvenOnFailure)
{
    rx->edit([](ReceiverState& state) { state.boardInput = 0x5C; });
    unsigned char input = 0x77;
    EXPECT_EQ(DTV_GetBoardInputValue(0, &input), ite::kDtvInvalidHandle);
    // Unlike the EEPROM read, this function stores its output whatever happens. A failed call
    // replaces the caller's 0x77 with 0, so only the return value tells a failure from a real
    // input of 0.
    EXPECT_EQ(input, 0);
    // Set again so that the second failure has to write the zero itself.
    input = 0x77;
    ite::sim::Faults faults;
    faults.ioctlErrors[request::kGetBoardInputValue] = EIO;
    rx->setFaults(faults);
    EXPECT_EQ(DTV_GetBoardInputValue(handle, &input), ite::kDtvIoctlFailed);
    EXPECT_EQ(input, 0) << "the zeroed record's byte";
}

TEST_F(DtvDriverState, TpsInfoIsWrittenThroughTheAddress)
{
    broadcast(213000);
    ASSERT_EQ(DTV_AcquireChannel(handle, 213000, 6000), ite::kDtvSuccess);
    DtvChannelTpsInfo tps;
    std::memset(tps.bytes, 0xEE, sizeof tps.bytes);
    EXPECT_EQ(DTV_GetChannelTPSInfo(handle, &tps), ite::kDtvSuccess);
    // Numbers are little-endian: 08 40 03 00 is 0x00034008, the frequency 213000, and 70 17 is
    // 0x1770, the bandwidth 6000. The closing zeros are written as well, since the buffer was
    // filled with 0xEE.
    const std::vector<uint8_t> expected = { 0x08, 0x40, 0x03, 0x00, 0x70, 0x17, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(tps.bytes, tps.bytes + 16), expected);
}

TEST_F(DtvDriverState, SendRcHandsTheBytesToTheDriver)
{
    ASSERT_EQ(DTV_AcquireChannel(handle, 177000, 6000), ite::kDtvSuccess);
    std::vector<unsigned char> packet(184);
    for (std::size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(DTV_SendRC(handle, packet.data(), 184), ite::kDtvSuccess);
    // An empty packet is not turned away: it reaches the driver and is recorded as a second, empty
    // entry.
    EXPECT_EQ(DTV_SendRC(handle, packet.data(), 0), ite::kDtvSuccess);
    const auto sent = rx->state().sentRc;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>(packet.begin(), packet.end()));
    EXPECT_EQ(sent[0].frequencyKHz, 177000u);
    EXPECT_TRUE(sent[1].bytes.empty());
}

TEST_F(DtvDriverState, CaptureAndGetData)
{
    std::vector<uint8_t> stream(3 * 188);
    // The values wrap at 256, so the three packets start with 0, 188 and 120. A read from the
    // wrong packet would therefore not match.
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<uint8_t>(i);
    broadcast(177000, stream);
    ASSERT_EQ(DTV_AcquireChannel(handle, 177000, 6000), ite::kDtvSuccess);

    char buffer[1024];
    EXPECT_EQ(DTV_GetData(handle, sizeof buffer, buffer), 0) << "nothing before capture starts";
    EXPECT_EQ(DTV_StartCapture(handle), ite::kDtvSuccess);
    EXPECT_TRUE(rx->state().capturing);
    // A read takes no more than was asked for and the next one continues from there. The second
    // asks for 1024 bytes and gets the 376 that are left, so callers must use the returned count.
    ASSERT_EQ(DTV_GetData(handle, 188, buffer), 188);
    EXPECT_EQ(std::memcmp(buffer, stream.data(), 188), 0);
    ASSERT_EQ(DTV_GetData(handle, sizeof buffer, buffer), 2 * 188);
    EXPECT_EQ(std::memcmp(buffer, stream.data() + 188, 2 * 188), 0);
    EXPECT_EQ(DTV_GetData(handle, sizeof buffer, buffer), 0) << "the stream has ended";
    EXPECT_EQ(DTV_StopCapture(handle), ite::kDtvSuccess);
    EXPECT_FALSE(rx->state().capturing);

    ite::sim::Faults faults;
    faults.readError = EIO;
    rx->setFaults(faults);
    // A failed read gives -1, while 0 above means only that there is nothing to read. Capture is
    // already stopped here, and the error is still reported.
    EXPECT_EQ(DTV_GetData(handle, sizeof buffer, buffer), -1);
}

} // namespace

// The plug-in's own return-channel code against an emulated transmitter: the
// plug-in's builder, framing and parser on one side, the emulator's engine on
// the other, each written apart from the other. Every request of the table
// goes across and comes back parsed; a transmitter object completes its
// start-up exchange and its changes take effect.

#include <gtest/gtest.h>

#include "rc/CommandBuilder.h"
#include "rc/RcPacketBuffer.h"
#include "rc/TxDevice.h"
#include "sim/RcReturnCodes.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RcExchange.h"

namespace {

using ite::sim::RcFrame;
using ite::test::RcExchange;

class PluginRcExchange : public ::testing::Test {
protected:
    static constexpr uint16_t kRxId = 3;

    // Sends the device's outgoing command in the plug-in's packets, and lets
    // the device digest every packet of the answer; how many came.
    std::size_t exchange(ite::TxDevice& device, const ite::RcCommand& command)
    {
        std::vector<ite::RcPacketBuffer> packets;
        {
            std::lock_guard lock(device.sendSequence().mutex());
            command.mkPackets(device.sendSequence(), kRxId, packets);
        }
        EXPECT_FALSE(packets.empty()) << "a well-formed command";
        std::vector<RcFrame> answered;
        for (const auto& packet : packets) {
            RcFrame frame;
            std::copy_n(packet.rcBytes(), frame.bytes.size(), frame.bytes.begin());
            const auto frames = air.engine().receive(air.transmitter(), kRxId, frame);
            answered.insert(answered.end(), frames.begin(), frames.end());
        }
        testing::internal::CaptureStdout(); // the reply dumps
        for (auto& frame : answered) {
            ite::RcPacket packet(frame.bytes.data(), static_cast<std::uint8_t>(frame.bytes.size()));
            device.parse(packet);
        }
        testing::internal::GetCapturedStdout();
        return answered.size();
    }
    // Asks request code with the command mkRcCmd builds; its return code as
    // the device recorded it, none when nothing was recorded.
    std::optional<uint8_t> ask(ite::TxDevice& device, uint16_t code, ite::RcCommand* command)
    {
        EXPECT_TRUE(device.setWanted(code));
        if (!command) {
            ADD_FAILURE() << "not built";
            device.resetWanted(0, 0);
            return std::nullopt;
        }
        exchange(device, *command);
        uint8_t returnCode = 0;
        if (!device.responseCode(code, returnCode)) {
            device.resetWanted(0, 0);
            return std::nullopt;
        }
        return returnCode;
    }

    ite::test::ManualClock clock;
    RcExchange air { 466, 0 };
};

TEST_F(PluginRcExchange, EveryRequestOfTheBuilderIsTakenAndItsReplyParsed)
{
    for (const uint16_t code : rc::kRequestCodes) {
        SCOPED_TRACE(testing::Message() << std::hex << "request 0x" << code);
        ite::TxDevice device(466, 177000);
        TxRC& record = device;
        const RCString userName = record.userName;
        const RCString password = record.password;
        record = air.engine().record(); // the device knows what the transmitter answered
        record.userName = userName;
        record.password = password;
        ite::test::prepareChange(record, code);
        ASSERT_TRUE(device.setWanted(code));
        {
            std::lock_guard lock(device.responseMutex());
            device.outgoingCommand().clear();
            ASSERT_EQ(makeRcCommand(&device, code), 0u);
        }
        EXPECT_GT(exchange(device, device.outgoingCommand()), 0u) << "answered";
        uint8_t returnCode = 0xEE;
        EXPECT_TRUE(device.responseCode(code, returnCode)) << "the reply parsed and recorded";
        EXPECT_EQ(returnCode, ite::sim::rcResult::kOk);
    }
}

TEST_F(PluginRcExchange, ATransmitterObjectCompletesItsStartUpAndItsChangesTakeEffect)
{
    ite::TxDevice device(466, 177000);
    std::vector<uint16_t> asked;
    for (int round = 0; round < 20; ++round) {
        const uint16_t code = device.cmd2update();
        if (code == 0)
            break;
        asked.push_back(code);
        ASSERT_EQ(ask(device, code, device.mkRcCmd(code)), ite::sim::rcResult::kOk);
    }
    EXPECT_EQ(asked,
        (std::vector<uint16_t> { 0x0001, 0x0002, 0x0101, 0x0400, 0x0401, 0x0402, 0x0404, 0x0103, 0x0105, 0x0183 }));
    EXPECT_EQ(device.cmd2update(), 0) << "complete";
    EXPECT_EQ(device.responsesCount(), 10u);
    EXPECT_EQ(device.system.information.modelName.view(), "HD Camera Transmitter");
    EXPECT_EQ(device.transmission.capabilities.frequencyMax, 473000u);
    EXPECT_EQ(device.media.videoEncConfigs.list.size(), 2);
    const TxRC kept = air.engine().record();
    EXPECT_EQ(kept.system.dateTime.countryCode, device.system.dateTime.countryCode) << "the zone the plug-in sent";

    // A new channel, once the reply is out.
    ASSERT_EQ(ask(device, 0x0082, device.mkSetChannel(9)), ite::sim::rcResult::kOk);
    EXPECT_EQ(air.transmitter().channel(), 0);
    clock.advance(ite::sim::TransmitterRc::kChannelMoveDelay);
    EXPECT_EQ(air.transmitter().channel(), 9);

    // The second encoder at 15 frames a second and 2000 kbit/s.
    ASSERT_EQ(ask(device, 0x0484, device.mkSetEncoderParams(1, 15, 2000)), ite::sim::rcResult::kOk);
    device.clearResponse(0x0404);
    ASSERT_EQ(ask(device, 0x0404, device.mkRcCmd(0x0404)), ite::sim::rcResult::kOk);
    EXPECT_EQ(device.media.videoEncConfigs.list[1].frameRateLimit, 15);
    EXPECT_EQ(device.media.videoEncConfigs.list[1].bitrateLimit, 2000);

    // The display of the second video source.
    device.system.osd.text = RCString("Gate 3");
    ASSERT_EQ(ask(device, 0x04C0, device.mkSetOSD(2)), ite::sim::rcResult::kOk);
    device.media.videoOsd.selector = RCString("vsc_2");
    device.media.videoOsd.osd = {};
    ASSERT_EQ(ask(device, 0x0440, device.mkRcCmd(0x0440)), ite::sim::rcResult::kOk);
    EXPECT_EQ(device.media.videoOsd.osd.text.view(), "Gate 3");
}

TEST_F(PluginRcExchange, WrongCredentialsAreRecordedAsAFailure)
{
    RcExchange strict(466, 0, { "installer", "7Hw2kq" });
    std::swap(air, strict);
    ite::TxDevice device(466, 177000);
    EXPECT_EQ(ask(device, 0x0001, device.mkRcCmd(0x0001)), ite::sim::rcResult::kAccessDenied);
    EXPECT_EQ(device.cmd2update(), 0x0001) << "asked again";
}

} // namespace

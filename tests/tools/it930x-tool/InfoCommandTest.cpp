// `info RX --channel N`: the transmitter's start-up exchange, its reply
// dumps and the summary, and what ends it early.

#include "sim/TransmitterFaults.h"
#include "tests/tools/it930x-tool/ToolFixture.h"

namespace {

using namespace ite;
using tool::ExitCode;

class InfoCommand : public test::ToolFixture { };

TEST_F(InfoCommand, RunsTheStartUpExchangeAndPrintsTheReplies)
{
    plug(0);
    beacon(466, 0, { { 0, 90 } });
    const Run run = tool({ "info", "0", "--channel", "0" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    // The return-channel layer's own dump of every reply of the exchange.
    for (const char* header : { "=== Cmd=0x8001: User_getTransmissionParameterCapabilitiesReply ===",
             "=== Cmd=0x8101: User_getDeviceInformationReply ===", "=== Cmd=0x8404: User_getVideoEncConfigReply ===",
             "=== Cmd=0x8105: User_getOSDInfoReply ===", "[RC] cmd 0x8183 OK!" })
        EXPECT_EQ(out.count(header), std::string(header).front() == '[' ? 1u : 2u) << header;
    EXPECT_NE(
        run.out.find("receiver 0: transmitter 466 on channel 0 (177 MHz): configured, 10 replies\n"), std::string::npos)
        << run.out;
    for (const char* row : { "  manufacturer   Emulated Devices\n", "  serial number  SN466\n", "  OSD text       " })
        EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
}

TEST_F(InfoCommand, AsksTheTransmitterNamedAmongSeveral)
{
    plug(0);
    beacon(466, 0, { { 0, 90 } });
    beacon(467, 0, { { 0, 80 } });
    const Run run = tool({ "info", "0", "--channel", "0", "--tx", "467" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    EXPECT_NE(run.out.find("transmitter 467 on channel 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SN467"), std::string::npos) << run.out;
}

TEST_F(InfoCommand, SaysWhyThereIsNoConfiguration)
{
    plug(0);
    busy(1);
    silentBeacon(466, 3, { { 0, 90 } });
    auto mute = beacon(467, 0, { { 0, 90 } });
    sim::TransmitterFaults faults;
    faults.answersNothing = true;
    mute->setFaults(faults);
    const Failure failures[] = {
        { "no reply", { "info", "0", "--channel", "0" }, ExitCode::NoReply,
            "receiver 0: transmitter 467 on channel 0 (177 MHz) did not complete the start-up exchange (0 of 10 "
            "replies)" },
        { "no transmitter", { "info", "0", "--channel", "3" }, ExitCode::NoTransmitter,
            "receiver 0: no transmitter heard on channel 3 (213 MHz)" },
        { "not the one named", { "info", "0", "--channel", "0", "--tx", "466" }, ExitCode::NoTransmitter,
            "receiver 0: transmitter 466 not heard on channel 0 (177 MHz)" },
        { "no lock", { "info", "0", "--channel", "9" }, ExitCode::NoLock,
            "receiver 0: no lock on channel 9 (363 MHz)" },
        { "busy", { "info", "1", "--channel", "0" }, ExitCode::Busy, "receiver 1: busy" },
        { "no channel", { "info", "0" }, ExitCode::Usage, "--channel is required" },
    };
    for (const Failure& failure : failures)
        expectFailure(failure);
}

} // namespace

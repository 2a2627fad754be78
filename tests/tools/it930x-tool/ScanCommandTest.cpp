// `scan RX`: lock, signal and every transmitter id heard per channel, and
// the outcomes a script tells apart by the exit status.

#include <nlohmann/json.hpp>

#include "tests/tools/it930x-tool/ToolFixture.h"

namespace {

using namespace ite;
using tool::ExitCode;

class ScanCommand : public test::ToolFixture { };

TEST_F(ScanCommand, ListsEveryTransmitterHeardOnEachChannel)
{
    plug(0);
    beacon(466, 0, { { 0, 90 } });
    // Two on one channel, one of them too weak for the plug-in's search:
    // the scan shows both.
    beacon(467, 1, { { 0, 80 } });
    beacon(468, 1, { { 0, 40 } });
    const Run run = tool({ "scan", "0", "--channels", "0,1,2" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    const std::string expected = "CH  MHZ  LOCK  SIGNAL  STRENGTH  QUALITY  TRANSMITTERS\n"
                                 "0   177  yes   yes     90        100      466\n"
                                 "1   189  yes   yes     80        100      467,468\n"
                                 "2   201  no    no      0         0        -\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(ScanCommand, JsonHasOneEntryPerChannelScanned)
{
    plug(2);
    beacon(466, 15, { { 2, 75 } });
    const Run run = tool({ "scan", "/dev/usb-it930x2", "--channels", "15,3", "--json" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["receiver"], 2);
    ASSERT_EQ(report["channels"].size(), 2u);
    const nlohmann::json& heard = report["channels"][0];
    EXPECT_EQ(heard["channel"], 15);
    EXPECT_EQ(heard["frequencyKHz"], 473000);
    EXPECT_EQ(heard["locked"], true);
    EXPECT_EQ(heard["strength"], 75);
    EXPECT_EQ(heard["transmitters"], nlohmann::json::array({ 466 }));
    EXPECT_EQ(report["channels"][1]["locked"], false);
    EXPECT_EQ(report["channels"][1]["transmitters"], nlohmann::json::array());
}

TEST_F(ScanCommand, ExitStatusSaysWhatWasMissing)
{
    plug(0);
    // Channel 0 locks on a transmitter that sends no RC packet.
    silentBeacon(466, 0, { { 0, 90 } });
    busy(1);
    const Failure failures[] = {
        { "a signal but no transmitter", { "scan", "0", "--channels", "0" }, ExitCode::NoTransmitter,
            "receiver 0: no transmitter heard" },
        { "no channel locks", { "scan", "0", "--channels", "1,2" }, ExitCode::NoLock,
            "receiver 0: no channel scanned locked" },
        { "busy in another process", { "scan", "1", "--channels", "0" }, ExitCode::Busy,
            "receiver 1: busy, /dev/usb-it930x1 is open in another process" },
        { "no such node", { "scan", "usb-it930x7" }, ExitCode::NoReceiver, "receiver 7: no such receiver" },
        { "no receiver named", { "scan", "tuner" }, ExitCode::Usage, "'tuner' names no receiver" },
        { "channel outside the table", { "scan", "0", "--channels", "16" }, ExitCode::Usage, "--channels" },
    };
    for (const Failure& failure : failures)
        expectFailure(failure);
}

} // namespace

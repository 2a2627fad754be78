// `set RX --channel N`: the OSD text and the move to another channel reach
// the emulated transmitter, and a refusal or silence is told apart.

#include "sim/TransmitterFaults.h"
#include "sim/TransmitterRc.h"
#include "tests/tools/it930x-tool/ToolFixture.h"

namespace {

using namespace ite;
using tool::ExitCode;

class SetCommand : public test::ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        plug(0);
        tx = beacon(466, 0, { { 0, 90 } });
        engine = std::make_shared<sim::TransmitterRc>(466);
        tx->setEngine(engine);
    }

    void fault(const std::function<void(sim::TransmitterFaults&)>& change)
    {
        sim::TransmitterFaults faults = tx->faults();
        change(faults);
        tx->setFaults(faults);
    }

    std::string osdText() const { return std::string(engine->record().system.osd.text.view()); }

    std::shared_ptr<sim::Transmitter> tx;
    std::shared_ptr<sim::TransmitterRc> engine;
};

TEST_F(SetCommand, OsdTextThenMoveReachTheTransmitter)
{
    const Run run = tool({ "set", "0", "--channel", "0", "--osd-text", "Gate 3", "--move-to", "5" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    EXPECT_EQ(run.out,
        "receiver 0: transmitter 466 on channel 0 (177 MHz): OSD text set to \"Gate 3\"\n"
        "receiver 0: transmitter 466 on channel 0 (177 MHz): moving to channel 5 (237 MHz)\n");
    EXPECT_EQ(osdText(), "Gate 3");
    EXPECT_TRUE(eventually([&] { return tx->channel() == 5; }));
    // The receiver hears it on its new channel.
    const Run scan = tool({ "scan", "0", "--channels", "5" });
    EXPECT_NE(scan.out.find("237  yes   yes     90        100      466"), std::string::npos) << scan.out;
}

TEST_F(SetCommand, RefusalsAndSilenceAreToldApart)
{
    const std::string before = osdText();
    struct Case {
        const char* what;
        std::function<void(sim::TransmitterFaults&)> faults;
        std::vector<std::string> args;
        ExitCode code;
        const char* message;
    };
    const Case cases[] = {
        { "the display refused", [](sim::TransmitterFaults& f) { f.returnCodes[0x0185] = 4; },
            { "set", "0", "--channel", "0", "--osd-text", "Gate 3" }, ExitCode::Refused,
            "receiver 0: transmitter 466 on channel 0 (177 MHz) refused the OSD text \"Gate 3\" (return code 4)" },
        { "nothing to change", [](sim::TransmitterFaults&) {}, { "set", "0", "--channel", "0" }, ExitCode::Usage,
            "set: nothing to change" },
        // The console's rule for what a screen shows.
        { "an overlong OSD text", [](sim::TransmitterFaults&) {},
            { "set", "0", "--channel", "0", "--osd-text", std::string(300, 'x') }, ExitCode::Usage,
            "set: --osd-text: the value is longer than 255 bytes" },
        { "an escape in the OSD text", [](sim::TransmitterFaults&) {},
            { "set", "0", "--channel", "0", "--osd-text", "\x1b[2J" }, ExitCode::Usage,
            "set: --osd-text: the value holds a control character" },
        { "a channel outside the table", [](sim::TransmitterFaults&) {},
            { "set", "0", "--channel", "0", "--move-to", "16" }, ExitCode::Usage, "--move-to" },
        // Last: the transmitter carries out what it does not answer.
        { "the move unanswered", [](sim::TransmitterFaults& f) { f.unanswered.insert(0x0082); },
            { "set", "0", "--channel", "0", "--move-to", "5" }, ExitCode::NoReply,
            "receiver 0: transmitter 466 on channel 0 (177 MHz) did not answer the move to channel 5 (237 MHz)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fault([&](sim::TransmitterFaults& f) {
            f = {};
            c.faults(f);
        });
        const Run run = tool(c.args);
        EXPECT_EQ(run.code, tool::toInt(c.code));
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(osdText(), before);
    }
}

TEST_F(SetCommand, MoveOutsideTheTransmittersRangeIsRefusedBeforeSending)
{
    engine->edit([](TxRC& record) { record.transmission.capabilities.frequencyMax = 400000; });
    const Run run = tool({ "set", "0", "--channel", "0", "--move-to", "15" });
    EXPECT_TRUE(run.is(ExitCode::Refused));
    EXPECT_NE(
        run.err.find("cannot take the move to channel 15 (473 MHz) (outside its frequency range)"), std::string::npos)
        << run.err;
    EXPECT_EQ(out.count("[RC] cmd 0x8082"), 0u);
}

} // namespace
